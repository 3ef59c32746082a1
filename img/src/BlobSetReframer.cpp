/*
 * Turns a blob set into a frame of flat traces, one for each wire that a blob covers, as long as
 * the blob's slice. configure chooses where the charge comes from by storing FromBlob or
 * FromActivity as the trace maker; make_frame calls it for each blob and tags the traces by anode.
 * Traces aren't summed, so a channel under two blobs gets two of them.
 */
#include "OstrelImg/BlobSetReframer.h"

#include "OstrelAux/FrameTools.h"
#include "OstrelAux/SimpleTrace.h"
#include "OstrelImg/Ticks.h"
#include "OstrelUtil/NamedFactory.h"
#include "OstrelUtil/String.h"

#include <algorithm>
#include <map>
#include <span>
#include <stdexcept>

OSTREL_FACTORY(BlobSetReframer, Ostrel::Img::BlobSetReframer, Ostrel::INamed, Ostrel::IBlobSetFramer,
               Ostrel::IConfigurable)

namespace Ostrel::Img {

namespace {

// Returns a view into the plane's own list of wires, not a copy.
std::span<const IWire::pointer> wires_of(const IBlob& blob, const RayGrid::Strip& strip)
{
    // The first layers of a shape are its bounds, so plane 0 is the layer numbered nbounds_layers.
    const int index = strip.layer - RayGrid::nbounds_layers;
    const IWirePlane::pointer plane = blob.face()->plane(index);
    // A missing plane counts as one without wires, so that a strip covering any of them fails the
    // check below.
    const std::span<const IWire::pointer> wires = plane ? plane->wires() : std::span<const IWire::pointer>();
    const auto [first, second] = strip.bounds;
    // The bounds are half open: [3, 7) stands for the wires 3 to 6, and `second` may equal the
    // number of wires.
    if (first < 0 || second < first || second > std::ssize(wires)) {
        raise<ValueError>("blob %d covers the wires [%d, %d) of plane %d, which has %d", blob.ident(), first,
                          second, index, wires.size());
    }
    return wires.subspan(first, strip.width());
}

/// A charge that `nwires` wires share evenly.
struct SharedCharge {
    double total;
    int nwires;
};

/// One trace for each of the blob's wires, over which its share of `charge(strip, channel)` is spread.
template <typename Charge>
ITrace::vector flat_traces(const IBlob& blob, double time0, double tick, Charge charge)
{
    const int ticks_in_slice = nearest_tick(blob.slice()->span(), tick);
    // Counted from the frame's start, which make_frame sets to the earliest slice of the set, so
    // no trace starts before tick 0.
    const int tbin = nearest_tick(blob.slice()->start() - time0, tick);
    ITrace::vector traces;
    for (const RayGrid::Strip& strip : blob.shape().strips()) {
        // The bounding layers have no wire plane, and their index in wires_of would be negative.
        if (strip.layer < RayGrid::nbounds_layers) {
            continue;
        }
        for (const IWire::pointer& wire : wires_of(blob, strip)) {
            const auto [total, nwires] = charge(strip, wire->channel());
            // A total of 120 shared by 3 wires over 4 ticks gives 10 per sample, which adds up to
            // 120 again over the strip.
            const auto q = static_cast<float>(total / (static_cast<double>(nwires) * ticks_in_slice));
            traces.push_back(std::make_shared<Aux::SimpleTrace>(wire->channel(), tbin,
                                                                ITrace::ChargeSequence(ticks_in_slice, q)));
        }
    }
    return traces;
}

// Shares the blob's own value, or its uncertainty, among the wires of a strip. The split is made
// per plane, so each plane carries the full amount.
struct FromBlob {
    double tick;
    bool use_error;

    ITrace::vector operator()(const IBlob::pointer& blob, double time0) const
    {
        const double total = use_error ? blob->uncertainty() : blob->value();
        return flat_traces(*blob, time0, tick, [&](const RayGrid::Strip& strip, int) {
            return SharedCharge{total, strip.width()};
        });
    }
};

// Takes the charge from the slice's activity in the wire's channel instead of from the blob. That
// charge already belongs to one channel, so it is spread over the ticks only, with a wire count of
// 1.
struct FromActivity {
    double tick;
    bool use_error;

    ITrace::vector operator()(const IBlob::pointer& blob, double time0) const
    {
        const ISlice::map_t& activity = blob->slice()->activity();
        return flat_traces(*blob, time0, tick, [&](const RayGrid::Strip&, int channel) {
            const auto found = activity.find(channel);
            // A channel under the blob but absent from the activity is an error, not a charge of
            // zero.
            if (found == activity.end()) {
                throw std::out_of_range(String::format("channel %d of blob %d has no activity in slice %d",
                                                       channel, blob->ident(), blob->slice()->ident()));
            }
            return SharedCharge{use_error ? found->second.uncertainty() : found->second.value(), 1};
        });
    }
};

// Only the start of the word counts: "val", "value" or nothing select the value, "err" or "unc"
// the uncertainty, and anything else raises.
bool names_the_error(const std::string& measure)
{
    if (measure.empty() || String::startswith(measure, "val")) {
        return false;
    }
    if (String::startswith(measure, "err") || String::startswith(measure, "unc")) {
        return true;
    }
    raise<ValueError>("unknown type of measure: %s", String::printable(measure));
}

double earliest_start(const IBlob::vector& blobs)
{
    const auto start = [](const IBlob::pointer& blob) { return blob->slice()->start(); };
    // The minimum of an empty range is undefined, so an empty set gets time 0.
    return blobs.empty() ? 0 : start(std::ranges::min(blobs, {}, start));
}

} // namespace

BlobSetReframer::BlobSetReframer() : Aux::Logger("BlobSetReframer", "img") {}

Configuration BlobSetReframer::default_configuration() const
{
    Configuration cfg;
    cfg["frame_tag"] = m_frame_tag;
    cfg["tick"] = m_tick;
    return cfg;
}

void BlobSetReframer::check_configuration(const Configuration& cfg) const
{
    // "measure" and "source" aren't in the default configuration, so they have to be added to the
    // accepted keys here.
    check_keys(cfg, key_kinds(default_configuration(),
                              {{"measure", Json::stringValue}, {"source", Json::stringValue}}));
}

void BlobSetReframer::configure(const Configuration& cfg)
{
    m_frame_tag = get(cfg, "frame_tag", m_frame_tag);
    const double tick = get(cfg, "tick", m_tick);
    // The negated test also refuses NaN. The tick divides times later on, so 0 must not get
    // through.
    if (!(tick > 0)) {
        raise<ValueError>("\"tick\" is %g: it must be above 0", tick);
    }
    const bool use_error = names_the_error(get<std::string>(cfg, "measure", "value"));
    const auto source = get<std::string>(cfg, "source", "blob");
    if (source == "blob") {
        // The trace maker keeps its own copies of the tick and the choice of measure, so a change
        // to `m_tick` alone wouldn't reach it.
        m_trace_maker = FromBlob{tick, use_error};
    } else if (String::startswith(source, "act")) {
        m_trace_maker = FromActivity{tick, use_error};
    } else {
        raise<ValueError>("unknown type of source: %s", String::printable(source));
    }
    // Set last, so that a refused source leaves both the old tick and the old trace maker, which
    // have to agree.
    m_tick = tick;
}

bool BlobSetReframer::operator()(const IBlobSet::pointer& in, IFrame::pointer& out)
{
    out = nullptr;
    if (!in) {
        log->debug("EOS at call={}", m_count++);
        return true;
    }
    out = make_frame(*in);
    log->debug("call={} time0={} output: {}", m_count++, out->time(), Log::lazy(Aux::taginfo, out));
    return true;
}

IFrame::pointer BlobSetReframer::make_frame(const IBlobSet& set) const
{
    const double time0 = earliest_start(set.blobs());
    ITrace::vector traces;
    std::map<int, IFrame::trace_list_t> by_anode;
    for (const IBlob::pointer& blob : set.blobs()) {
        for (ITrace::pointer& trace : m_trace_maker(blob, time0)) {
            // The size before the push is the index that the trace is about to get.
            by_anode[blob->face()->anode_ident()].push_back(traces.size());
            traces.push_back(std::move(trace));
        }
    }

    auto frame = std::make_shared<Aux::SimpleFrame>(set.ident(), time0, std::move(traces), m_tick);
    if (!m_frame_tag.empty()) {
        frame->tag_frame(m_frame_tag);
    }
    for (auto& [anode, indices] : by_anode) {
        // Anode 2, for example, gives the tag "anode2", listing the indices of its traces in the
        // frame. Anodes without traces get no tag.
        frame->tag_traces("anode" + std::to_string(anode), std::move(indices));
    }
    return frame;
}

} // namespace Ostrel::Img
