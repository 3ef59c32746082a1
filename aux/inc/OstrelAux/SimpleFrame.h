/*
 * Stores a frame in two stages: the constructors take the traces, times and masks, and the tagging
 * calls then add names for the frame or for groups of its traces. A group's indices and summary
 * sit together in one map entry, which both getters reach through the same lookup.
 */
#pragma once

#include "OstrelIface/IFrame.h"
#include "OstrelUtil/Units.h"

#include <map>

namespace Ostrel::Aux {

inline constexpr double default_tick = 500 * units::ns;

/// Its maker tags it before handing it on.
class SimpleFrame : public IFrame {
public:
    SimpleFrame(int ident, double time, ITrace::shared_vector traces, double tick = default_tick,
                Waveform::ChannelMaskMap masks = {});
    SimpleFrame(int ident, double time, ITrace::vector traces, double tick = default_tick,
                Waveform::ChannelMaskMap masks = {});

    void tag_frame(const tag_t& tag);

    /// Replaces any earlier entry of the tag.
    void tag_traces(const tag_t& tag, trace_list_t indices, trace_summary_t summary = {});

    const tag_list_t& frame_tags() const override { return m_frame_tags; }
    /// In name order.
    const tag_list_t& trace_tags() const override { return m_trace_tags; }
    // This is a reference, not a copy, so don't hold it across a `tag_traces` call that replaces
    // the same tag.
    const trace_list_t& tagged_traces(const tag_t& tag) const override { return trace_info(tag).indices; }
    const trace_summary_t& trace_summary(const tag_t& tag) const override { return trace_info(tag).summary; }
    ITrace::shared_vector traces() const override { return m_traces; }
    // Each call copies the whole map, so take it once before a loop; iterators from two calls
    // belong to different maps.
    Waveform::ChannelMaskMap masks() const override { return m_masks; }
    int ident() const override { return m_ident; }
    double time() const override { return m_time; }
    double tick() const override { return m_tick; }

private:
    struct SimpleTraceInfo {
        trace_list_t indices;
        trace_summary_t summary;
    };

    const SimpleTraceInfo& trace_info(const tag_t& tag) const;

    int m_ident;
    double m_time;
    double m_tick;
    ITrace::shared_vector m_traces;
    Waveform::ChannelMaskMap m_masks;
    tag_list_t m_frame_tags;
    tag_list_t m_trace_tags;
    std::map<tag_t, SimpleTraceInfo> m_trace_info;
};

} // namespace Ostrel::Aux
