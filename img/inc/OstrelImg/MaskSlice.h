#pragma once

#include "OstrelAux/Logger.h"
#include "OstrelIface/IAnodePlane.h"
#include "OstrelIface/IConfigurable.h"
#include "OstrelIface/IFrameSlicer.h"
#include "OstrelIface/IFrameSlices.h"

#include <string>
#include <vector>

namespace Ostrel::Img {

/// Cuts a frame into slices, summing only the charge samples at which the Wiener-filtered trace shows signal,
/// and standing in for channels that can't be read with a fixed value of very large uncertainty.
///
/// Every bin of the tick range gets a slice, empty or not. A slice's start doesn't include the frame's time,
/// and its frame is a stand-in without traces, so that the samples can be freed. The three tags must list the
/// same channels and first ticks in the same order, or the call raises `RuntimeError`.
///
/// - "anode": the "type:name" of the anode plane
/// - "tick_span": ticks per slice
/// - "wiener_tag": of the traces that decide which samples count; its summary gives each trace's noise
/// - "charge_tag": of the traces that are summed
/// - "error_tag": of the traces that give each sample's uncertainty
/// - "active_planes": the indices of the planes whose traces are summed
/// - "dummy_planes": those of which every channel is put in every slice, in place of its sum
/// - "masked_planes": those whose channels go in the slices that their "bad" ranges touch, above all else
/// - "dummy_charge", "dummy_error": the value and uncertainty of a dummy channel, in electrons
/// - "masked_charge", "masked_error": those of a masked channel
/// - "nthreshold": by plane index, the threshold as a multiple of the trace's noise
/// - "default_threshold": by plane index, the threshold in electrons where that product is 0
/// - "min_tbin", "max_tbin": the first tick to slice and the one after the last; both 0 for the traces' own
class MaskSliceBase : public Aux::Logger, public IConfigurable {
public:
    MaskSliceBase();

    Configuration default_configuration() const override;
    void configure(const Configuration& cfg) override;

protected:
    /// In ascending order; none for a frame without charge traces.
    ISlice::vector slice(const IFrame::pointer& frame);

private:
    class SliceRow;

    void read_planes(const Configuration& cfg);
    void read_thresholds(const Configuration& cfg);

    ITrace::vector matching_traces(const IFrame::pointer& frame, const std::string& tag, size_t ncharge,
                                   const std::string& complaint) const;
    double threshold(int plane, double noise) const;
    void sum_active_planes(const IFrame::pointer& frame, const ITrace::vector& charge_traces,
                           SliceRow& slices) const;
    void fill_dummy_planes(SliceRow& slices) const;
    void fill_masked_planes(const IFrame& frame, SliceRow& slices) const;

    size_t m_count = 0;
    IAnodePlane::pointer m_anode;
    int m_tick_span = 4;
    std::string m_wiener_tag = "wiener";
    std::string m_charge_tag = "gauss";
    std::string m_error_tag = "gauss_error";
    std::vector<int> m_active_planes;
    std::vector<int> m_dummy_planes;
    std::vector<int> m_masked_planes;
    double m_dummy_charge = 0;
    double m_dummy_error = 1e12;
    double m_masked_charge = 0;
    double m_masked_error = 1e12;
    std::vector<double> m_nthreshold = {3.6, 3.6, 3.6};
    std::vector<double> m_default_threshold = {2351.276, 3346.576, 2271.896};
    int m_min_tbin = 0;
    int m_max_tbin = 0;
};

/// Hands on the slices of a frame together.
class MaskSlicer : public MaskSliceBase, public IFrameSlicer {
public:
    bool operator()(const IFrame::pointer& frame, ISliceFrame::pointer& out) override;
};

/// Hands on the slices of a frame one by one.
class MaskSlices : public MaskSliceBase, public IFrameSlices {
public:
    bool operator()(const IFrame::pointer& frame, output_queue& queue) override;
};

} // namespace Ostrel::Img
