#pragma once

#include "OstrelAux/Logger.h"
#include "OstrelIface/IAnodePlane.h"
#include "OstrelIface/IConfigurable.h"
#include "OstrelIface/IFrameFilter.h"
#include "OstrelUtil/Binning.h"

#include <string>
#include <utility>
#include <vector>

namespace Ostrel::Img {

/// Adds a trace of uncertainties for each charge trace. Every sample of a run of non-zero charge gets
/// waveform(length of the run) × fudge factor / √rebin, with the waveform and the factor of the channel's
/// plane; other samples get 0, and so do channels that the anode doesn't know. Input tags without traces are
/// dropped.
///
/// - "anode": the "type:name" of the anode plane
/// - "intag": the tag of the charge traces
/// - "outtag": the tag of the error traces, unless the input has traces under it: those then keep it
/// - "rebin": the ticks in one period of the waveforms
/// - "fudge_factors": the scale of the error in the planes u, v and w
/// - "time_limits": the least and the greatest length (samples) that a run counts as; from 0 to "nbins"
/// - "errors": the "type:name" of the waveform map, which must be configured first
/// - "planes": the names in it of the waveforms (units of the samples) for u, v and w
/// - "tick": the time (ns) of one sample, to look a length up in a waveform
/// - "nbins": the greatest length (samples) at which the waveforms are read
class ChargeErrorFrameEstimator : public Aux::Logger, public IFrameFilter, public IConfigurable {
public:
    ChargeErrorFrameEstimator();

    bool operator()(const IFrame::pointer& in, IFrame::pointer& out) override;

    void configure(const Configuration& cfg) override;
    Configuration default_configuration() const override;

    /// One for each trace, with its channel, first tick and length. Raises `ValueError` for a channel whose
    /// plane has no waveform or no fudge factor.
    ITrace::vector error_traces(const ITrace::vector& intraces) const;

private:
    void sample_waveforms(const Configuration& cfg, double tick);
    size_t plane_index(const IChannel& channel) const;
    float run_error(size_t plane, size_t length) const;

    /// By plane index and run length.
    std::vector<std::vector<float>> m_errs;
    Binning m_bins;
    std::string m_intag = "gauss";
    std::string m_outtag = "gauss_error";
    int m_rebin = 4;
    std::vector<float> m_fudge_factors = {1, 1, 1};
    std::pair<float, float> m_time_limits = {12, 800};
    IAnodePlane::pointer m_anode;
};

} // namespace Ostrel::Img
