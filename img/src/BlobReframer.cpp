/*
 * Turns a cluster back into a frame by spreading the activity of its slices over time. The slices
 * that hold blobs are collected first, then the range of ticks is found, and spread_activity
 * builds one trace per channel from the whole activity of those slices, not just from the channels
 * under the blobs. Ident, start time and tick come from the frame of the first slice.
 */
#include "OstrelImg/BlobReframer.h"

#include "OstrelAux/FrameTools.h"
#include "OstrelAux/SimpleFrame.h"
#include "OstrelAux/SimpleTrace.h"
#include "OstrelAux/SliceTools.h"
#include "OstrelImg/Ticks.h"
#include "OstrelUtil/NamedFactory.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <unordered_set>

OSTREL_FACTORY(BlobReframer, Ostrel::Img::BlobReframer, Ostrel::INamed, Ostrel::IClusterFramer,
               Ostrel::IConfigurable)

namespace Ostrel::Img {

namespace {

/// Each once, in the order of their first blobs.
ISlice::vector slices_with_blobs(const cluster_graph_t& graph)
{
    ISlice::vector slices;
    // Slices are told apart by address, so two slice objects with equal idents both count.
    std::unordered_set<const ISlice*> seen;
    for (const cluster_vertex_t vertex : oftype(graph, 'b')) {
        const ISlice::pointer& slice = graph[vertex].blob()->slice();
        if (seen.insert(slice.get()).second) {
            slices.push_back(slice);
        }
    }
    return slices;
}

/// From `begin` up to, but without, `end`.
struct Ticks {
    int64_t begin;
    int64_t end;
};

/// A part of a tick at the end of the slice doesn't count.
Ticks ticks_of(const ISlice& slice, double period)
{
    // In ticks. A span made of whole ticks must not lose one to rounding.
    constexpr double tolerance = 1e-6;
    const int64_t itick = nearest_tick(Aux::start_in_frame(slice), period);
    // With a period of 500, a span of 1999.9999 gives 3.9999998 ticks, which the tolerance lifts
    // to 4, while a span of 2300 gives 4.6 and is cut to 4.
    const double whole_span = std::floor(slice.span() / period + tolerance) * period;
    return {itick, itick + nearest_tick(whole_span, period)};
}

/// What the source's traces and the slices cover between them.
Ticks ticks_covered(const IFrame::pointer& source, const ISlice::vector& slices)
{
    // The extremes let the first range set `begin`, while `end` can't fall below 0.
    Ticks covered{std::numeric_limits<int64_t>::max(), 0};
    const auto cover = [&covered](const Ticks& ticks) {
        covered = {std::min(covered.begin, ticks.begin), std::max(covered.end, ticks.end)};
    };
    for (const ITrace::pointer& trace : Aux::tagged_traces(source, "")) {
        cover({trace->tbin(), trace->tbin() + static_cast<int64_t>(trace->size())});
    }
    for (const ISlice::pointer& slice : slices) {
        cover(ticks_of(*slice, source->tick()));
    }
    return covered;
}

// `nticks` has to reach the end of the last slice, which ticks_covered ensures by including every
// slice. Slices that overlap in time add up in a channel's samples.
ITrace::vector spread_activity(const ISlice::vector& slices, double period, size_t nticks)
{
    std::map<int, ITrace::ChargeSequence> map_charges;
    for (const ISlice::pointer& slice : slices) {
        const auto [begin, end] = ticks_of(*slice, period);
        for (const auto& [channel, charge] : slice->activity()) {
            ITrace::ChargeSequence& samples = map_charges.try_emplace(channel->ident(), nticks).first->second;
            for (int64_t tick = begin; tick < end; ++tick) {
                // A charge of 12 in a slice with ticks from 3 up to 7 adds 3 to each of the
                // samples 3, 4, 5 and 6. A slice shorter than one tick has begin equal to end, so
                // the loop doesn't run and nothing is divided by zero.
                samples[tick] += charge.value() / static_cast<float>(end - begin);
            }
        }
    }
    ITrace::vector traces;
    for (auto& [channel, samples] : map_charges) {
        // The samples count from the start of the frame, hence the tbin of 0. The map yields the
        // traces by ascending channel.
        traces.push_back(std::make_shared<Aux::SimpleTrace>(channel, 0, std::move(samples)));
    }
    return traces;
}

} // namespace

BlobReframer::BlobReframer(const std::string& frame_tag)
    : Aux::Logger("BlobReframer", "img"), m_frame_tag(frame_tag)
{
}

Configuration BlobReframer::default_configuration() const
{
    Configuration cfg;
    cfg["frame_tag"] = m_frame_tag;
    return cfg;
}

void BlobReframer::configure(const Configuration& cfg)
{
    m_frame_tag = get(cfg, "frame_tag", m_frame_tag);
}

bool BlobReframer::operator()(const ICluster::pointer& in, IFrame::pointer& out)
{
    out = nullptr;
    if (!in) {
        return true;
    }
    const ISlice::vector slices = slices_with_blobs(in->graph());
    std::shared_ptr<Aux::SimpleFrame> frame;
    // Without a blob there is no slice to lead to a source frame, so the empty frame takes the
    // cluster's ident and time 0.
    if (slices.empty()) {
        frame = std::make_shared<Aux::SimpleFrame>(in->ident(), 0, ITrace::vector());
    } else {
        const IFrame::pointer source = slices.front()->frame();
        // Only `end` shapes the output, as the length of every trace; `begin` is just logged.
        const Ticks covered = ticks_covered(source, slices);
        log->debug("nticks={} tbinmin={} tbinmax={}", covered.end, covered.begin, covered.end);
        frame = std::make_shared<Aux::SimpleFrame>(source->ident(), source->time(),
                                                   spread_activity(slices, source->tick(), covered.end),
                                                   source->tick());
    }
    frame->tag_frame(m_frame_tag);
    out = std::move(frame);
    return true;
}

} // namespace Ostrel::Img
