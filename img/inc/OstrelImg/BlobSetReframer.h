#pragma once

#include "OstrelAux/Logger.h"
#include "OstrelAux/SimpleFrame.h"
#include "OstrelIface/IBlobSetFramer.h"
#include "OstrelIface/IConfigurable.h"

#include <functional>
#include <string>

namespace Ostrel::Img {

/// Turns a blob set back into a frame, with one flat trace over the ticks of its slice for each wire of each
/// blob. The frame starts with the earliest slice, and its traces are tagged "anode" and the anode's ident.
///
/// - "frame_tag": given to each frame, unless it is empty
/// - "tick": the frame's sampling period, in ns
/// - "source": "blob" shares a blob's charge among its wires in each plane; "activity" takes the channels'
/// - "measure": "value", or "uncertainty" or "error" for the charge's uncertainty
///
/// A `configure` without "source" or "measure" goes back to "blob" and "value".
class BlobSetReframer : public Aux::Logger, public IBlobSetFramer, public IConfigurable {
public:
    BlobSetReframer();

    Configuration default_configuration() const override;
    void check_configuration(const Configuration& cfg) const override;
    void configure(const Configuration& cfg) override;

    bool operator()(const IBlobSet::pointer& in, IFrame::pointer& out) override;

private:
    /// The traces of one blob, in a frame that starts at `time0`.
    using trace_maker_f = std::function<ITrace::vector(const IBlob::pointer& blob, double time0)>;

    IFrame::pointer make_frame(const IBlobSet& set) const;

    std::string m_frame_tag;
    double m_tick = Aux::default_tick;
    trace_maker_f m_trace_maker;
    size_t m_count = 0;
};

} // namespace Ostrel::Img
