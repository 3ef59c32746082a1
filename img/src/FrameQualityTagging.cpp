/*
 * Grades a frame by the noise in its wiener traces and either lets it pass or replaces it with an
 * empty one. grade() sorts the channels into rows plane by plane, gives each row a threshold from
 * the trace summary and has NoisyWindows::search() look for windows with the plane's cuts.
 * operator() acts on the grade: a noisy or busy frame loses its content, while one that passes may
 * get the windows added to the named channel mask. configure() must run first, as it sets the
 * anode and makes sure that the per-plane lists are long enough.
 */
#include "OstrelImg/FrameQualityTagging.h"

#include "OstrelAux/FrameTools.h"
#include "OstrelImg/FrameFilterUtil.h"
#include "OstrelUtil/NamedFactory.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <unordered_map>
#include <unordered_set>

OSTREL_FACTORY(FrameQualityTagging, Ostrel::Img::FrameQualityTagging, Ostrel::IFrameFilter,
               Ostrel::IConfigurable)

namespace Ostrel::Img {

using namespace FrameFilterUtil;

namespace {

// Channels, cuts and fired fractions are indexed from 0 to 2, and grade() names the three planes
// one by one in its sum.
constexpr int nplanes = 3;

/// A window ends this many ticks after the start of its last bin, whatever "nrebin" is.
constexpr int ticks_into_last_bin = 3;

template <typename T>
std::vector<T> read_per_plane(const Configuration& cfg, const std::string& key, const std::vector<T>& current)
{
    std::vector<T> values = read_list(cfg, key, current);
    // Longer lists are accepted and their extra entries go unread; a shorter one would make cuts()
    // read past the end.
    if (values.size() < nplanes) {
        raise<ValueError>("\"%s\" has %d entries: it needs one for each of the %d planes", key, values.size(),
                          nplanes);
    }
    return values;
}

/// Each plane's channels in the order of its wires, face after face, each channel once.
std::array<std::vector<int>, nplanes> channels_by_plane(const IAnodePlane& anode)
{
    std::array<std::vector<int>, nplanes> chbyplane;
    std::unordered_set<int> listed;
    for (const IAnodeFace::pointer& face : anode.faces()) {
        for (const IWirePlane::pointer& plane : face->planes()) {
            for (const IChannel::pointer& channel : plane->channels()) {
                const int index = channel->planeid().index();
                if (index < 0 || index >= nplanes) {
                    raise<RuntimeError>("Illegal wpid");
                }
                // A channel can turn up more than once, for example on both faces; the first time
                // fixes its row.
                if (listed.insert(channel->ident()).second) {
                    chbyplane[index].push_back(channel->ident());
                }
            }
        }
    }
    return chbyplane;
}

/// The threshold of each channel in a plane's rows. A channel without a wiener trace has no signal, and is
/// never above its threshold; one with several takes the summary entry of its first.
std::vector<double> row_thresholds(const std::unordered_map<int, double>& by_channel,
                                   const std::vector<int>& channels)
{
    // Entry i belongs to channels[i], so the list must be the one that the rows are built from.
    std::vector<double> thresholds;
    thresholds.reserve(channels.size());
    for (const int channel : channels) {
        const auto found = by_channel.find(channel);
        thresholds.push_back(found == by_channel.end() ? std::numeric_limits<double>::infinity()
                                                       : found->second);
    }
    return thresholds;
}

/// The nearest tick that a mask can hold.
int mask_tick(int64_t tick)
{
    using limits = std::numeric_limits<int>;
    // The ticks come in as 64-bit sums. With a 32-bit int, 3000000000 becomes 2147483647.
    return static_cast<int>(std::clamp<int64_t>(tick, limits::min(), limits::max()));
}

/// Widens each channel's first range to take in the ticks, and so also masks all that lies between the two.
void extend_mask(Waveform::ChannelRangeMap& mask, const std::vector<int>& channels,
                 const Waveform::TickRange& ticks)
{
    for (const int channel : channels) {
        // This also makes an entry for a channel that was not masked so far.
        Waveform::TickRangeList& ranges = mask[channel];
        if (ranges.empty()) {
            ranges.push_back(ticks);
        } else {
            // A first range of 100 to 200 and ticks 500 to 600 give 100 to 600. Later ranges stay
            // as they are, even if they now overlap.
            auto& [first, end] = ranges.front();
            first = std::min(first, ticks.first);
            end = std::max(end, ticks.second);
        }
    }
}

} // namespace

FrameQualityTagging::FrameQualityTagging() : Aux::Logger("FrameQualityTagging", "img") {}

void FrameQualityTagging::check_configuration(const Configuration& cfg) const
{
    // "cm_tag" is not among the defaults though configure() reads it, so its kind is added by
    // hand.
    check_keys(cfg, key_kinds(default_configuration(), {{"cm_tag", Json::stringValue}}));
}

void FrameQualityTagging::configure(const Configuration& cfg)
{
    m_anode = read_anode(cfg);
    m_gauss_trace_tag = get(cfg, "gauss_trace_tag", m_gauss_trace_tag);
    m_wiener_trace_tag = get(cfg, "wiener_trace_tag", m_wiener_trace_tag);
    m_cm_tag = get(cfg, "cm_tag", m_cm_tag);
    m_tick0 = get(cfg, "tick0", m_tick0);
    m_nticks = get_at_least(cfg, "nticks", m_nticks, 0);
    m_nrebin = get_at_least(cfg, "nrebin", m_nrebin, 1);
    m_length_cut = get(cfg, "length_cut", m_length_cut);
    m_time_cut = get(cfg, "time_cut", m_time_cut);
    m_ch_threshold = get(cfg, "ch_threshold", m_ch_threshold);
    m_n_cover_cut1 = get(cfg, "n_cover_cut1", m_n_cover_cut1);
    m_n_fire_cut1 = get(cfg, "n_fire_cut1", m_n_fire_cut1);
    m_n_cover_cut2 = get(cfg, "n_cover_cut2", m_n_cover_cut2);
    m_n_fire_cut2 = get(cfg, "n_fire_cut2", m_n_fire_cut2);
    m_fire_threshold = get(cfg, "fire_threshold", m_fire_threshold);
    m_n_cover_cut3 = read_per_plane(cfg, "n_cover_cut3", m_n_cover_cut3);
    m_percent_threshold = read_per_plane(cfg, "percent_threshold", m_percent_threshold);
    m_threshold1 = read_per_plane(cfg, "threshold1", m_threshold1);
    m_threshold2 = read_per_plane(cfg, "threshold2", m_threshold2);
    m_min_time = get(cfg, "min_time", m_min_time);
    m_max_time = get(cfg, "max_time", m_max_time);
    m_flag_corr = get(cfg, "flag_corr", m_flag_corr);
    m_global_threshold = get(cfg, "global_threshold", m_global_threshold);
}

Configuration FrameQualityTagging::default_configuration() const
{
    Configuration cfg;
    cfg["anode"] = default_anode;
    cfg["gauss_trace_tag"] = m_gauss_trace_tag;
    cfg["wiener_trace_tag"] = m_wiener_trace_tag;
    cfg["tick0"] = m_tick0;
    cfg["nticks"] = m_nticks;
    cfg["nrebin"] = m_nrebin;
    cfg["length_cut"] = m_length_cut;
    cfg["time_cut"] = m_time_cut;
    cfg["ch_threshold"] = m_ch_threshold;
    cfg["n_cover_cut1"] = m_n_cover_cut1;
    cfg["n_fire_cut1"] = m_n_fire_cut1;
    cfg["n_cover_cut2"] = m_n_cover_cut2;
    cfg["n_fire_cut2"] = m_n_fire_cut2;
    cfg["fire_threshold"] = m_fire_threshold;
    cfg["n_cover_cut3"] = json_head(m_n_cover_cut3, nplanes);
    cfg["percent_threshold"] = json_head(m_percent_threshold, nplanes);
    cfg["threshold1"] = json_head(m_threshold1, nplanes);
    cfg["threshold2"] = json_head(m_threshold2, nplanes);
    cfg["min_time"] = m_min_time;
    cfg["max_time"] = m_max_time;
    cfg["flag_corr"] = m_flag_corr;
    cfg["global_threshold"] = m_global_threshold;
    return cfg;
}

// Joins the cuts common to the planes with those of one plane. The indexing is unchecked: plane
// must be 0 to 2, and the lists have the length that read_per_plane() asks for.
NoisyWindows::Cuts FrameQualityTagging::cuts(int plane) const
{
    return {.nrebin = m_nrebin,
            .length_cut = m_length_cut,
            .time_cut = m_time_cut,
            .ch_threshold = m_ch_threshold,
            .n_cover_cut1 = m_n_cover_cut1,
            .n_fire_cut1 = m_n_fire_cut1,
            .n_cover_cut2 = m_n_cover_cut2,
            .n_fire_cut2 = m_n_fire_cut2,
            .fire_threshold = m_fire_threshold,
            .n_cover_cut3 = m_n_cover_cut3[plane],
            .percent_threshold = m_percent_threshold[plane],
            .threshold1 = m_threshold1[plane],
            .threshold2 = m_threshold2[plane]};
}

std::unordered_map<int, double> FrameQualityTagging::thresholds(const IFrame& frame,
                                                                const ITrace::vector& traces) const
{
    const IFrame::trace_summary_t& summary = frame.trace_summary(m_wiener_trace_tag);
    // An empty summary is an error even for a frame without wiener traces.
    if (summary.empty()) {
        const std::string complaint = "wiener threshold trace summary is empty";
        log->error(complaint);
        raise<RuntimeError>(complaint);
    }
    log->debug("threshold.size() {}", summary.size());
    // Entries are matched to traces by position alone, so with a differing count channels could
    // get the wrong threshold or the loop could read past the end.
    if (summary.size() != traces.size()) {
        raise<RuntimeError>(
            "the summary of \"%s\" has %d entries for %d traces: give it one for each trace, in "
            "the order of the traces",
            m_wiener_trace_tag, summary.size(), traces.size());
    }
    std::unordered_map<int, double> by_channel;
    by_channel.reserve(traces.size());
    for (size_t position = 0; position < traces.size(); ++position) {
        // try_emplace leaves an entry that is there already, which is how the first trace of a
        // channel wins.
        by_channel.try_emplace(traces[position]->channel(), summary[position]);
    }
    return by_channel;
}

FrameQualityTagging::Grade FrameQualityTagging::grade(const IFrame::pointer& frame) const
{
    const auto chbyplane = channels_by_plane(*m_anode);
    log->debug("nchannels: {} {} {}", chbyplane[0].size(), chbyplane[1].size(), chbyplane[2].size());
    const ITrace::vector trace_wiener = Aux::tagged_traces(frame, m_wiener_trace_tag);
    const std::unordered_map<int, double> threshold = thresholds(*frame, trace_wiener);

    Grade result;
    std::array<float, nplanes> fired{};
    for (int plane = 0; plane < nplanes; ++plane) {
        NoisyWindows::Rows rows(trace_wiener, chbyplane[plane], m_tick0, m_nticks);
        const NoisyWindows::Findings findings =
            NoisyWindows::search(rows, row_thresholds(threshold, chbyplane[plane]), cuts(plane), plane, *log);
        fired[plane] = findings.fired_fraction;
        for (const NoisyWindows::Window& window : findings.windows) {
            // Times count from "tick0" here. With "nrebin" 5, bins 10 to 12 give 50 to 63, and
            // with "nticks" 60 the end is cut to 60. The products are 64-bit so that they cannot
            // overflow an int.
            const int64_t start_time = int64_t{window.first} * m_nrebin;
            const int64_t end_time =
                std::min<int64_t>(int64_t{window.last} * m_nrebin + ticks_into_last_bin, m_nticks);
            // True for an overlap with the time range: with "min_time" 100 a window that ends at
            // 100 is outside, and one that ends at 101 is inside if it starts before "max_time".
            const bool of_interest = end_time > m_min_time && start_time < m_max_time;
            // The maximum keeps the worst grade of the windows so far, which rests on the order of
            // the values in Quality.
            result.quality =
                std::max(result.quality, of_interest ? Quality::noisy : Quality::noisy_elsewhere);
            result.noisy_ticks.emplace_back(mask_tick(m_tick0 + start_time), mask_tick(m_tick0 + end_time));
        }
    }
    // The fractions of the planes are added, not averaged, so the sum can exceed 1: 0.5, 0.4 and
    // 0.3 give 1.2. Busy replaces the grade that came from the windows.
    if (fired[0] + fired[1] + fired[2] > m_global_threshold) {
        log->debug("Too busy: {}, {}, {}", fired[0], fired[1], fired[2]);
        result.quality = Quality::busy;
    }
    return result;
}

bool FrameQualityTagging::operator()(const IFrame::pointer& in, IFrame::pointer& out)
{
    out = nullptr;
    if (!in) {
        log->debug("see EOS");
        return true;
    }
    log->debug("input frame: {}", Log::lazy(Aux::taginfo, in));
    Waveform::ChannelMaskMap cmm = in->masks();
    // Refers into the copy of the masks, so extending it leaves the input frame unchanged. A frame
    // without this mask fails here, before it is graded.
    Waveform::ChannelRangeMap& cm = named_mask(cmm, m_cm_tag);
    log->debug("input: {} size: {}", m_cm_tag, cm.size());

    const auto [quality, noisy_ticks] = grade(in);
    if (quality >= Quality::noisy) {
        log->warn("frame quality = {}, returning empty frame", static_cast<int>(quality));
        // The empty frame keeps ident, time and tick but gets no traces, tags or masks. It is not
        // null, since null marks the end of the stream.
        out = std::make_shared<Aux::SimpleFrame>(in->ident(), in->time(), ITrace::vector(), in->tick());
        return true;
    }
    log->debug("good frame, pass through, flag {}", static_cast<int>(quality));
    // The windows left at this point were not bad enough to reject the frame. They are masked on
    // the channels of the whole anode, not just in the plane where they were found.
    if (m_flag_corr == 1) {
        for (const Waveform::TickRange& ticks : noisy_ticks) {
            extend_mask(cm, m_anode->channel_idents(), ticks);
        }
    }
    // Counted before the move below, after which cm must not be used.
    const size_t nmasked = cm.size();
    out = with_masks(in, std::move(cmm));
    log->debug("output: {} size: {}", m_cm_tag, nmasked);
    log->debug("output frame: {}", Log::lazy(Aux::taginfo, out));
    return true;
}

} // namespace Ostrel::Img
