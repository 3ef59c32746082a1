#pragma once

#include "OstrelAux/Logger.h"
#include "OstrelIface/IAnodePlane.h"
#include "OstrelIface/IConfigurable.h"
#include "OstrelIface/IFrameSlicer.h"
#include "OstrelIface/IFrameSlices.h"

#include <string>

namespace Ostrel::Img {

/// Cuts a frame into slices by summing every sample that isn't 0, with no threshold and no uncertainty.
///
/// Only the bins that hold such a sample get a slice. A slice points to the frame itself, and its start
/// includes the frame's time.
///
/// - "anode": the "type:name" of the anode plane
/// - "tick_span": ticks per slice
/// - "tag": of the traces that are summed; empty for all
/// - "slice_eos": whether a null slice follows those of each frame
/// - "pad_empty": whether `SumSlices` gives one empty slice for a frame that yields none
class SumSliceBase : public Aux::Logger, public IConfigurable {
public:
    SumSliceBase();

    Configuration default_configuration() const override;
    void check_configuration(const Configuration& cfg) const override;
    void configure(const Configuration& cfg) override;

protected:
    /// In ascending order.
    ISlice::vector slice(const IFrame::pointer& frame) const;

    /// With ident 0 and start 0, whatever the frame's time.
    ISlice::pointer make_empty(const IFrame::pointer& frame) const;

    bool m_slice_eos = false;
    bool m_pad_empty = true;

private:
    IAnodePlane::pointer m_anode;
    int m_tick_span = 4;
    std::string m_tag;
};

/// Hands on the slices of a frame together.
class SumSlicer : public SumSliceBase, public IFrameSlicer {
public:
    bool operator()(const IFrame::pointer& frame, ISliceFrame::pointer& out) override;
};

/// Hands on the slices of a frame one by one.
class SumSlices : public SumSliceBase, public IFrameSlices {
public:
    bool operator()(const IFrame::pointer& frame, output_queue& queue) override;
};

} // namespace Ostrel::Img
