/*
 * Holds a frame's traces, masks and tags; the constructor that takes a plain vector wraps it for
 * sharing and delegates to the other.
 */
#include "OstrelAux/SimpleFrame.h"

#include <algorithm>
#include <utility>

namespace Ostrel::Aux {

SimpleFrame::SimpleFrame(int ident, double time, ITrace::shared_vector traces, double tick,
                         Waveform::ChannelMaskMap masks)
    : m_ident(ident), m_time(time), m_tick(tick), m_traces(std::move(traces)), m_masks(std::move(masks))
{
}

SimpleFrame::SimpleFrame(int ident, double time, ITrace::vector traces, double tick,
                         Waveform::ChannelMaskMap masks)
    : SimpleFrame(ident, time, std::make_shared<const ITrace::vector>(std::move(traces)), tick,
                  std::move(masks))
{
}

void SimpleFrame::tag_frame(const tag_t& tag)
{
    m_frame_tags.push_back(tag);
}

// Tagging again with the same tag replaces its indices and summary, but must not list the tag
// twice. New tags go in at their lower bound, which keeps `m_trace_tags` sorted for the next
// search.
void SimpleFrame::tag_traces(const tag_t& tag, trace_list_t indices, trace_summary_t summary)
{
    const bool is_new =
        m_trace_info.insert_or_assign(tag, SimpleTraceInfo{std::move(indices), std::move(summary)}).second;
    if (is_new) {
        m_trace_tags.insert(std::ranges::lower_bound(m_trace_tags, tag), tag);
    }
}

const SimpleFrame::SimpleTraceInfo& SimpleFrame::trace_info(const tag_t& tag) const
{
    // Static, because the reference returned for an unknown tag must outlive the call.
    static const SimpleTraceInfo none;
    const auto found = m_trace_info.find(tag);
    return found == m_trace_info.end() ? none : found->second;
}

} // namespace Ostrel::Aux
