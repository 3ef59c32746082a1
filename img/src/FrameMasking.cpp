/*
 * Sets the samples that a named channel mask covers to zero and gives out a frame with the traces
 * of the configured tags alone. A trace with nothing to clear is shared with the input, while
 * others are replaced by a changed copy. The call first gathers the traces and their new positions
 * tag by tag, then builds the frame and attaches the tags with those positions.
 */
#include "OstrelImg/FrameMasking.h"

#include "OstrelAux/FrameTools.h"
#include "OstrelAux/SimpleTrace.h"
#include "OstrelImg/FrameFilterUtil.h"
#include "OstrelUtil/NamedFactory.h"

#include <algorithm>

OSTREL_FACTORY(FrameMasking, Ostrel::Img::FrameMasking, Ostrel::IFrameFilter, Ostrel::IConfigurable)

namespace Ostrel::Img {

using namespace FrameFilterUtil;

namespace {

// Keeps the first of each tag, in order. A repeated tag would put its traces in the output twice
// and find its index list already moved away when the tags are attached.
std::vector<std::string> without_repeats(const std::vector<std::string>& tags)
{
    std::vector<std::string> distinct;
    for (const std::string& tag : tags) {
        if (std::ranges::find(distinct, tag) == distinct.end()) {
            distinct.push_back(tag);
        }
    }
    return distinct;
}

/// The trace itself, if it has nothing but zeros under the mask.
ITrace::pointer masked(const ITrace::pointer& trace, const Waveform::ChannelRangeMap& mask)
{
    const auto entry = mask.find(trace->channel());
    if (entry == mask.end()) {
        return trace;
    }
    const ITrace::ChargeSequence& samples = trace->charge();
    std::vector<Waveform::Run> to_clear;
    for (const Waveform::TickRange& ticks : entry->second) {
        const Waveform::Run run = Waveform::samples_within(ticks, trace->tbin(), samples.size());
        // The search starts at run.begin and the span ends at run.end, so a result short of
        // run.end means a nonzero sample inside the run.
        if (Waveform::find_nonzero(std::span(samples).first(run.end), run.begin) < run.end) {
            to_clear.push_back(run);
        }
    }
    if (to_clear.empty()) {
        return trace;
    }
    ITrace::ChargeSequence cleared = samples;
    for (const Waveform::Run& run : to_clear) {
        std::fill_n(cleared.begin() + run.begin, run.size(), 0.0f);
    }
    return std::make_shared<Aux::SimpleTrace>(trace->channel(), trace->tbin(), std::move(cleared));
}

} // namespace

FrameMasking::FrameMasking() : Aux::Logger("FrameMasking", "img") {}

void FrameMasking::configure(const Configuration& cfg)
{
    m_anode = read_anode(cfg);
    m_cm_tag = get(cfg, "cm_tag", m_cm_tag);
    m_trace_tags = without_repeats(read_list(cfg, "trace_tags", m_trace_tags));
}

Configuration FrameMasking::default_configuration() const
{
    Configuration cfg;
    cfg["anode"] = default_anode;
    cfg["cm_tag"] = m_cm_tag;
    cfg["trace_tags"] = json_head(m_trace_tags, 1);
    return cfg;
}

bool FrameMasking::operator()(const IFrame::pointer& in, IFrame::pointer& out)
{
    out = nullptr;
    if (!in) {
        log->debug("see EOS");
        return true;
    }
    Waveform::ChannelMaskMap cmm = in->masks();
    // Refers into cmm, so it may be used only until cmm is moved into the new frame.
    const Waveform::ChannelRangeMap& cm = named_mask(cmm, m_cm_tag);
    log->debug("input: {}", Log::lazy(Aux::taginfo, in));

    ITrace::vector out_traces;
    std::map<std::string, IFrame::trace_list_t> out_trace_indices;
    for (const std::string& tag : m_trace_tags) {
        IFrame::trace_list_t& indices = out_trace_indices[tag];
        for (const ITrace::pointer& trace : Aux::tagged_traces(in, tag)) {
            // Taken before the push, so it is the position of the trace added next. A trace with
            // two of the tags is added once for each.
            indices.push_back(out_traces.size());
            out_traces.push_back(masked(trace, cm));
        }
    }

    const auto sfout = derived_frame(*in, std::move(out_traces), std::move(cmm));
    for (const std::string& tag : m_trace_tags) {
        IFrame::trace_list_t& indices = out_trace_indices[tag];
        log->debug("out_trace_indices: {} {}", tag, indices.size());
        // The input's summary goes over as it is, since the indices follow the order of the
        // input's tagged traces.
        sfout->tag_traces(tag, std::move(indices), in->trace_summary(tag));
    }
    out = sfout;
    log->debug("out: {}", Log::lazy(Aux::taginfo, out));
    return true;
}

} // namespace Ostrel::Img
