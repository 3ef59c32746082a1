/*
 * Picks traces out of a frame by tag, adds their samples into a dense array, and sums up a frame
 * as one line of text. The array of `fill` has one row for each listed channel and one column for
 * each tick from `tick0` on.
 */
#include "OstrelAux/FrameTools.h"

#include "OstrelUtil/Exceptions.h"

#include <algorithm>
#include <cstdint>
#include <sstream>

namespace Ostrel::Aux {

ITrace::vector tagged_traces(const IFrame::pointer& frame, const IFrame::tag_t& tag)
{
    const ITrace::shared_vector all = frame->traces();
    if (!all) {
        return {};
    }
    if (tag.empty()) {
        return *all;
    }
    // The tag lists positions in the frame's whole list of traces, not channels, so each is
    // checked against that list before use.
    const IFrame::trace_list_t& indices = frame->tagged_traces(tag);
    ITrace::vector traces;
    traces.reserve(indices.size());
    for (const size_t index : indices) {
        if (index >= all->size()) {
            raise<ValueError>("tag \"%s\" of frame %d lists trace %d, but the frame has only %d", tag,
                              frame->ident(), index, all->size());
        }
        traces.push_back((*all)[index]);
    }
    return traces;
}

void fill(std::span<float> array, const ITrace::vector& traces, std::span<const int> channels, int tick0)
{
    for (const ITrace::pointer& trace : traces) {
        const size_t row = std::ranges::find(channels, trace->channel()) - channels.begin();
        // This skips unlisted channels, and with an empty `channels` every trace, so the division
        // below never has a zero divisor. A channel listed twice fills only its first row.
        if (row == channels.size()) {
            continue;
        }
        const auto ncolumns = static_cast<int64_t>(array.size() / channels.size());
        const std::span<float> cells = array.subspan(row * ncolumns, ncolumns);
        const ITrace::ChargeSequence& samples = trace->charge();
        // A trace at tick 8 with 4 samples and `tick0` 10 gives `first` -2 and `end` 2, so columns
        // 0 and 1 get samples 2 and 3. The 64 bits keep the difference of two ints from
        // overflowing.
        const int64_t first = int64_t{trace->tbin()} - tick0;
        const int64_t end = std::min<int64_t>(first + std::ssize(samples), ncolumns);
        for (int64_t column = std::max<int64_t>(first, 0); column < end; ++column) {
            cells[column] += samples[column - first];
        }
    }
}

std::string taginfo(const IFrame::pointer& frame)
{
    const ITrace::shared_vector traces = frame->traces();
    std::ostringstream text;
    text << "frame " << frame->ident() << " time=" << frame->time() << " tick=" << frame->tick()
         << " traces=" << (traces ? traces->size() : 0) << " frame tags:[";
    for (const IFrame::tag_t& tag : frame->frame_tags()) {
        text << " \"" << tag << '"';
    }
    text << " ] trace tags:[";
    for (const IFrame::tag_t& tag : frame->trace_tags()) {
        text << " \"" << tag << "\":" << frame->tagged_traces(tag).size()
             << (frame->trace_summary(tag).empty() ? "" : "+summary");
    }
    text << " ] masks:[";
    for (const auto& [name, channels] : frame->masks()) {
        text << " \"" << name << "\":" << channels.size();
    }
    text << " ]";
    return text.str();
}

} // namespace Ostrel::Aux
