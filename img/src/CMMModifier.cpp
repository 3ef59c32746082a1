/*
 * Extends one channel mask map of a frame and passes the frame on with the altered masks. Three
 * steps add channels from configured groups: those between masked neighbours, vetoed groups, and
 * groups whose traces show too few large samples. A last step widens the tick ranges to configured
 * boundaries and must follow the others, since it works on whatever ranges the map then holds.
 * Each group runs from its lower limit up to, but not including, its upper one.
 */
#include "OstrelImg/CMMModifier.h"

#include "OstrelAux/FrameTools.h"
#include "OstrelImg/FrameFilterUtil.h"
#include "OstrelUtil/NamedFactory.h"

#include <algorithm>
#include <cstdint>
#include <span>
#include <utility>

OSTREL_FACTORY(CMMModifier, Ostrel::Img::CMMModifier, Ostrel::IFrameFilter, Ostrel::IConfigurable)

namespace Ostrel::Img {

using namespace FrameFilterUtil;

namespace {

/// The keys of a count and of the two lists that it applies to.
struct LimitKeys {
    const char* count;
    const char* lower;
    const char* upper;
    /// Whether the lists pair up into groups of channels.
    bool paired;
};

constexpr LimitKeys shorted_keys{"ncount_cont_ch", "cont_ch_llimit", "cont_ch_hlimit", true};
constexpr LimitKeys veto_keys{"ncount_veto_ch", "veto_ch_llimit", "veto_ch_hlimit", true};
constexpr LimitKeys dead_keys{"ncount_dead_ch", "dead_ch_llimit", "dead_ch_hlimit", true};
constexpr LimitKeys boundary_keys{"ncount_org", "org_llimit", "org_hlimit", false};

/// Changes nothing if it raises.
void read_limits(const Configuration& cfg, const LimitKeys& keys, int& count, std::vector<int>& lower,
                 std::vector<int>& upper)
{
    const int new_count = get_at_least(cfg, keys.count, count, 0);
    std::vector<int> new_lower = read_list(cfg, keys.lower, lower);
    std::vector<int> new_upper = read_list(cfg, keys.upper, upper);
    // A list may be longer than the count, and its surplus entries are then ignored; a shorter one
    // would let the loops over the groups read past its end.
    if (new_count > std::ssize(new_lower) || new_count > std::ssize(new_upper)) {
        raise<ValueError>("\"%s\" is %d, but \"%s\" has %d entries and \"%s\" has %d", keys.count, new_count,
                          keys.lower, new_lower.size(), keys.upper, new_upper.size());
    }
    for (int group = 0; keys.paired && group < new_count; ++group) {
        // Equal limits pass and make an empty group, as the upper limit is exclusive.
        if (new_upper[group] < new_lower[group]) {
            raise<ValueError>("entry %d of \"%s\" is %d: it must not be below that of \"%s\", %d", group,
                              keys.upper, new_upper[group], keys.lower, new_lower[group]);
        }
    }
    count = new_count;
    lower = std::move(new_lower);
    upper = std::move(new_upper);
}

void write_limits(Configuration& cfg, const LimitKeys& keys, int count, const std::vector<int>& lower,
                  const std::vector<int>& upper)
{
    cfg[keys.count] = count;
    // With a count of 0 the list keys are left out, which is why check_configuration has to name
    // them itself.
    if (count > 0) {
        cfg[keys.lower] = json_head(lower, count);
        cfg[keys.upper] = json_head(upper, count);
    }
}

// The start moves back to the last listed lower tick not above it, the end forward to the first
// listed upper tick not below it; where there is no such tick, that side stays. With lower {0,
// 100, 200} and upper {99, 199, 299}, (120, 150) becomes (100, 199). Both searches go by list
// order, so they find the nearest tick only if the lists ascend.
Waveform::TickRange snapped(const Waveform::TickRange& range, std::span<const int> lower,
                            std::span<const int> upper)
{
    const auto first =
        std::find_if(lower.rbegin(), lower.rend(), [&](int tick) { return tick <= range.first; });
    const auto end = std::ranges::find_if(upper, [&](int tick) { return tick >= range.second; });
    return {first == lower.rend() ? range.first : *first, end == upper.end() ? range.second : *end};
}

/// The same ticks in as few ranges as can be, in ascending order.
Waveform::TickRangeList joined(Waveform::TickRangeList ranges)
{
    std::ranges::sort(ranges);
    Waveform::TickRangeList result;
    for (const auto& [first, end] : ranges) {
        // Touching ranges merge as well: (0, 5) and (5, 9) give (0, 9). After the sort by start,
        // only the last result can meet the next range.
        if (!result.empty() && first <= result.back().second) {
            result.back().second = std::max(result.back().second, end);
        } else if (first < end) {
            result.emplace_back(first, end);
        }
    }
    return result;
}

} // namespace

CMMModifier::CMMModifier() : Aux::Logger("CMMModifier", "img") {}

void CMMModifier::check_configuration(const Configuration& cfg) const
{
    KeyKinds known = key_kinds(default_configuration());
    // The defaults leave out the lists whose count is 0.
    for (const LimitKeys& keys : {shorted_keys, veto_keys, dead_keys, boundary_keys}) {
        known[keys.lower] = known[keys.upper] = Json::arrayValue;
    }
    check_keys(cfg, known);
}

void CMMModifier::configure(const Configuration& cfg)
{
    m_anode = read_anode(cfg);
    m_cm_tag = get(cfg, "cm_tag", m_cm_tag);
    m_trace_tag = get(cfg, "trace_tag", m_trace_tag);
    m_start = get(cfg, "start", m_start);
    m_end = get(cfg, "end", m_end);
    read_limits(cfg, shorted_keys, m_ncount_cont_ch, m_cont_ch_llimit, m_cont_ch_hlimit);
    read_limits(cfg, veto_keys, m_ncount_veto_ch, m_veto_ch_llimit, m_veto_ch_hlimit);
    m_dead_ch_ncount = get(cfg, "dead_ch_ncount", m_dead_ch_ncount);
    m_dead_ch_charge = get(cfg, "dead_ch_charge", m_dead_ch_charge);
    read_limits(cfg, dead_keys, m_ncount_dead_ch, m_dead_ch_llimit, m_dead_ch_hlimit);
    read_limits(cfg, boundary_keys, m_dead_org, m_dead_org_llimit, m_dead_org_hlimit);
}

Configuration CMMModifier::default_configuration() const
{
    Configuration cfg;
    cfg["anode"] = default_anode;
    cfg["cm_tag"] = m_cm_tag;
    cfg["trace_tag"] = m_trace_tag;
    cfg["start"] = m_start;
    cfg["end"] = m_end;
    write_limits(cfg, shorted_keys, m_ncount_cont_ch, m_cont_ch_llimit, m_cont_ch_hlimit);
    write_limits(cfg, veto_keys, m_ncount_veto_ch, m_veto_ch_llimit, m_veto_ch_hlimit);
    cfg["dead_ch_ncount"] = m_dead_ch_ncount;
    cfg["dead_ch_charge"] = m_dead_ch_charge;
    write_limits(cfg, dead_keys, m_ncount_dead_ch, m_dead_ch_llimit, m_dead_ch_hlimit);
    write_limits(cfg, boundary_keys, m_dead_org, m_dead_org_llimit, m_dead_org_hlimit);
    return cfg;
}

// Fills gaps of two channels. With 10 and 13 masked and 14 not, 11 takes the ranges of 10, and 12
// those of 13. The map changes during the walk, so a channel just added counts as masked for the
// ones after it.
void CMMModifier::add_shorted(Waveform::ChannelRangeMap& mask) const
{
    const auto is_masked = [&](int64_t ch) {
        // The neighbours are computed in 64 bits and checked against int, so a channel at either
        // end of the int range cannot overflow.
        return std::in_range<int>(ch) && mask.contains(static_cast<int>(ch));
    };
    for (int group = 0; group < m_ncount_cont_ch; ++group) {
        for (int ch = m_cont_ch_llimit[group]; ch < m_cont_ch_hlimit[group]; ++ch) {
            if (mask.contains(ch)) {
                continue;
            }
            const bool lower_of_pair = is_masked(ch - 1LL) && is_masked(ch + 2LL);
            const bool upper_of_pair = is_masked(ch - 2LL) && is_masked(ch + 1LL);
            if (lower_of_pair || upper_of_pair) {
                log->debug("(Shorted) {} added to the bad channel list", ch);
                mask.emplace(ch, mask.at(lower_of_pair ? ch - 1 : ch + 1));
            }
        }
    }
}

// Channels already in the map keep their own ranges; only new ones get the range from m_start to
// m_end.
void CMMModifier::add_group(Waveform::ChannelRangeMap& mask, int lower, int upper, const char* reason) const
{
    for (int ch = lower; ch < upper; ++ch) {
        if (!mask.contains(ch)) {
            mask[ch] = {{m_start, m_end}};
            log->debug("({}) {}, added to the bad channel list with range ({}, {}) ", reason, ch, m_start,
                       m_end);
        }
    }
}

void CMMModifier::add_vetoed(Waveform::ChannelRangeMap& mask) const
{
    for (int group = 0; group < m_ncount_veto_ch; ++group) {
        add_group(mask, m_veto_ch_llimit[group], m_veto_ch_hlimit[group], "Veto");
    }
}

// Counts the samples above m_dead_ch_charge per group, then masks each group that stays below
// m_dead_ch_ncount. A group without traces counts 0, so it is masked whenever m_dead_ch_ncount is
// positive.
void CMMModifier::add_dead(Waveform::ChannelRangeMap& mask, const IFrame::pointer& frame) const
{
    const auto is_large = [this](float sample) { return sample > m_dead_ch_charge; };
    std::vector<ptrdiff_t> nlarge(m_ncount_dead_ch);
    for (const ITrace::pointer& trace : Aux::tagged_traces(frame, m_trace_tag)) {
        const int ch = trace->channel();
        for (int group = 0; group < m_ncount_dead_ch; ++group) {
            if (m_dead_ch_llimit[group] <= ch && ch < m_dead_ch_hlimit[group]) {
                // A group that has shown enough need not be read further.
                if (nlarge[group] < m_dead_ch_ncount) {
                    nlarge[group] += std::ranges::count_if(trace->charge(), is_large);
                }
                // A channel counts for the first group that holds it; a later group that overlaps
                // gets nothing from it.
                break;
            }
        }
    }
    for (int group = 0; group < m_ncount_dead_ch; ++group) {
        if (nlarge[group] < m_dead_ch_ncount) {
            add_group(mask, m_dead_ch_llimit[group], m_dead_ch_hlimit[group], "Dead");
        }
    }
}

void CMMModifier::snap_to_boundaries(Waveform::ChannelRangeMap& mask) const
{
    // With no boundaries the ranges stay exactly as they are, neither sorted nor joined.
    if (m_dead_org == 0) {
        return;
    }
    const auto lower = std::span(m_dead_org_llimit).first(m_dead_org);
    const auto upper = std::span(m_dead_org_hlimit).first(m_dead_org);
    for (auto& [channel, ranges] : mask) {
        for (Waveform::TickRange& range : ranges) {
            range = snapped(range, lower, upper);
        }
        // Separate ranges can snap to the same boundaries and would otherwise be listed twice.
        ranges = joined(std::move(ranges));
    }
}

bool CMMModifier::operator()(const IFrame::pointer& in, IFrame::pointer& out)
{
    const size_t call = m_count++;
    out = nullptr;
    if (!in) {
        log->debug("see EOS at call={}", call);
        return true;
    }
    log->debug("call={} input frame: {}", call, Log::lazy(Aux::taginfo, in));

    Waveform::ChannelMaskMap masks = in->masks();
    if (!masks.contains(m_cm_tag)) {
        log->warn("no ChannelMask with name \"{}\", will create one", m_cm_tag);
    }
    Waveform::ChannelRangeMap& mask = masks[m_cm_tag];
    log->debug("input: {} size: {}", m_cm_tag, mask.size());

    // Runs first, so that channels added by the veto and dead steps do not count as masked
    // neighbours.
    add_shorted(mask);
    add_vetoed(mask);
    add_dead(mask, in);
    snap_to_boundaries(mask);

    // `mask` refers into `masks`, which is moved from on the next line, so the size has to be read
    // now.
    const size_t nmasked = mask.size();
    out = with_masks(in, std::move(masks));
    log->debug("call={} output frame: {}", call, Log::lazy(Aux::taginfo, out));
    log->debug("output: {} size: {}", m_cm_tag, nmasked);
    return true;
}

} // namespace Ostrel::Img
