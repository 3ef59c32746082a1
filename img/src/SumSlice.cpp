/*
 * Cuts a frame into time slices by summing trace charge per channel over bins of m_tick_span
 * ticks. The shared slice() walks the tagged traces, adds their charge into a map keyed by bin,
 * and returns the slices in rising bin order. SumSlicer wraps them in one slice frame, while
 * SumSlices queues them one by one. configure() sets the anode that slice() needs to look up
 * channels, so it has to run first.
 */
#include "OstrelImg/SumSlice.h"

#include "OstrelAux/FrameTools.h"
#include "OstrelImg/ImgData.h"
#include "OstrelImg/Ticks.h"
#include "OstrelUtil/NamedFactory.h"
#include "OstrelUtil/Units.h"

#include <algorithm>
#include <map>

OSTREL_FACTORY(SumSlicer, Ostrel::Img::SumSlicer, Ostrel::INamed, Ostrel::IFrameSlicer, Ostrel::IConfigurable)
OSTREL_FACTORY(SumSlices, Ostrel::Img::SumSlices, Ostrel::INamed, Ostrel::IFrameSlices, Ostrel::IConfigurable)

namespace Ostrel::Img {

namespace {

/// By bin.
using slice_map_t = std::map<size_t, std::shared_ptr<Data::Slice>>;

// Makes the bin's slice on first use, so a bin that no charge reaches gets none. With 4 ticks of
// 0.5 us to a bin, bin 3 starts 6 us after the frame's time and lasts 2 us.
Data::Slice& slice_of_bin(slice_map_t& slices, size_t bin, const IFrame::pointer& frame, size_t tick_span)
{
    // Indexing the map inserts a null pointer for a new bin, which the test below then fills
    // through the reference.
    std::shared_ptr<Data::Slice>& slice = slices[bin];
    if (!slice) {
        const double span = tick_span * frame->tick();
        slice = std::make_shared<Data::Slice>(frame, static_cast<int>(bin), bin * span + frame->time(), span);
    }
    return *slice;
}

void sum_trace(const ITrace& trace, const IChannel::pointer& channel, const IFrame::pointer& frame,
               size_t tick_span, slice_map_t& slices)
{
    const size_t tbin = first_tick(trace);
    const std::span<const float> charge = trace.charge();
    for (size_t qind = Waveform::find_nonzero(charge); qind < charge.size();
         qind = Waveform::find_nonzero(charge, qind)) {
        const size_t bin = (tbin + qind) / tick_span;
        ISlice::value_t& entry = slice_of_bin(slices, bin, frame, tick_span).entry(channel);
        // The end is an index into the charge, not a tick. With tbin 10, tick_span 4 and qind 3,
        // tick 13 falls in bin 3, which ends before tick 16, so the end is index 6. The
        // subtraction cannot wrap, because the bin's end lies beyond tbin + qind.
        for (const size_t end = std::min((bin + 1) * tick_span - tbin, charge.size()); qind < end; ++qind) {
            entry += {charge[qind], 0};
        }
    }
}

} // namespace

SumSliceBase::SumSliceBase() : Aux::Logger("SumSlice", "img") {}

Configuration SumSliceBase::default_configuration() const
{
    Configuration cfg;
    cfg["anode"] = "";
    cfg["tick_span"] = m_tick_span;
    cfg["tag"] = m_tag;
    cfg["slice_eos"] = m_slice_eos;
    return cfg;
}

void SumSliceBase::check_configuration(const Configuration& cfg) const
{
    // pad_empty has no entry in default_configuration(), so its kind is supplied separately here.
    check_keys(cfg, key_kinds(default_configuration(), {{"pad_empty", Json::booleanValue}}));
}

void SumSliceBase::configure(const Configuration& cfg)
{
    m_anode = Factory::lookup_tn<IAnodePlane>(get<std::string>(cfg, "anode"));
    m_tick_span = get_at_least(cfg, "tick_span", m_tick_span, 1);
    m_tag = get(cfg, "tag", m_tag);
    m_slice_eos = get(cfg, "slice_eos", m_slice_eos);
    m_pad_empty = get(cfg, "pad_empty", m_pad_empty);
}

ISlice::vector SumSliceBase::slice(const IFrame::pointer& frame) const
{
    slice_map_t by_bin;
    for (const ITrace::pointer& trace : Aux::tagged_traces(frame, m_tag)) {
        // Traces for which the anode gives no channel are left out of the sums.
        if (const IChannel::pointer channel = m_anode->channel(trace->channel())) {
            sum_trace(*trace, channel, frame, m_tick_span, by_bin);
        }
    }
    ISlice::vector slices;
    slices.reserve(by_bin.size());
    for (auto& entry : by_bin) {
        slices.push_back(std::move(entry.second));
    }
    return slices;
}

ISlice::pointer SumSliceBase::make_empty(const IFrame::pointer& frame) const
{
    return std::make_shared<Data::Slice>(frame, 0, 0, m_tick_span * frame->tick());
}

bool SumSlicer::operator()(const IFrame::pointer& frame, ISliceFrame::pointer& out)
{
    out = nullptr;
    if (!frame) {
        return true;
    }
    ISlice::vector slices = slice(frame);
    if (m_slice_eos) {
        // The null goes inside the slice frame, as its last element.
        slices.push_back(nullptr);
    }
    out = std::make_shared<Data::SliceFrame>(std::move(slices), frame->ident(), frame->time());
    return true;
}

bool SumSlices::operator()(const IFrame::pointer& frame, output_queue& queue)
{
    if (!frame) {
        log->debug("EOS");
        // The end of the stream always queues one null, whatever m_slice_eos says.
        queue.push_back(nullptr);
        return true;
    }
    const ISlice::vector slices = slice(frame);
    if (slices.empty()) {
        log->warn("frame={} time={} ms, made no slices", frame->ident(), frame->time() / units::ms);
        if (m_pad_empty) {
            queue.push_back(make_empty(frame));
        }
    } else {
        queue.insert(queue.end(), slices.begin(), slices.end());
        log->debug("frame={}, made {} slices in [{},{}] from {}", frame->ident(), queue.size(),
                   slices.front()->ident(), slices.back()->ident(), slices.size());
    }
    // This null closes each frame's slices, and is queued even when the frame made none.
    if (m_slice_eos) {
        queue.push_back(nullptr);
    }
    return true;
}

} // namespace Ostrel::Img
