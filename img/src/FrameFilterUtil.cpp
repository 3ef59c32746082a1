/*
 * Steps shared by frame filters: they look up configured parts and build a new frame from an old
 * one, carrying over its ident, time, tick and tags.
 */
#include "OstrelImg/FrameFilterUtil.h"

#include "OstrelAux/FrameTools.h"
#include "OstrelUtil/NamedFactory.h"
#include "OstrelUtil/String.h"

namespace Ostrel::Img::FrameFilterUtil {

IAnodePlane::pointer read_anode(const Configuration& cfg)
{
    return Factory::lookup_tn<IAnodePlane>(get<std::string>(cfg, "anode"));
}

// The result points into the caller's map, so a change through it changes masks, and it must not
// outlive that map.
Waveform::ChannelRangeMap& named_mask(Waveform::ChannelMaskMap& masks, const std::string& name)
{
    const auto found = masks.find(name);
    if (found == masks.end()) {
        raise<RuntimeError>("no ChannelMask with name %s", String::printable(name));
    }
    return found->second;
}

// Trace tags are left to the caller, because their indices are positions in a trace list that may
// differ from the new one.
std::shared_ptr<Aux::SimpleFrame> derived_frame(const IFrame& in, ITrace::vector traces,
                                                Waveform::ChannelMaskMap masks)
{
    auto out = std::make_shared<Aux::SimpleFrame>(in.ident(), in.time(), std::move(traces), in.tick(),
                                                  std::move(masks));
    for (const IFrame::tag_t& tag : in.frame_tags()) {
        out->tag_frame(tag);
    }
    return out;
}

void carry_trace_tag(const IFrame& in, const IFrame::tag_t& tag, Aux::SimpleFrame& out)
{
    // The indices go over unchanged, so out must hold the same traces at the same positions.
    out.tag_traces(tag, in.tagged_traces(tag), in.trace_summary(tag));
}

IFrame::pointer with_masks(const IFrame::pointer& in, Waveform::ChannelMaskMap masks)
{
    const auto out = derived_frame(*in, Aux::tagged_traces(in, ""), std::move(masks));
    for (const IFrame::tag_t& tag : in->trace_tags()) {
        carry_trace_tag(*in, tag, *out);
    }
    return out;
}

} // namespace Ostrel::Img::FrameFilterUtil
