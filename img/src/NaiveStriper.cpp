/*
 * Splits the channels of a slice into stripes: channels with wires no more than a set gap apart in
 * one plane share a stripe, directly or through a chain of others. The wires are sorted, close
 * neighbors join their channels in a disjoint set, and the group numbers then steer each channel
 * with its charge into a stripe. A channel's position in the slice's activity links these steps,
 * so each walk over the activity must meet the channels in the same order.
 */
#include "OstrelImg/NaiveStriper.h"

#include "OstrelImg/ImgData.h"
#include "OstrelUtil/DisjointSets.h"
#include "OstrelUtil/NamedFactory.h"

#include <algorithm>
#include <unordered_map>

OSTREL_FACTORY(NaiveStriper, Ostrel::Img::NaiveStriper, Ostrel::ISliceStriper, Ostrel::IConfigurable)

namespace Ostrel::Img {

namespace {

struct HitWire {
    int plane;
    int index;
    /// The position of its channel in the slice's activity.
    size_t channel;

    auto operator<=>(const HitWire&) const = default;
};

/// By plane, then by index. A wire that two channels list goes with the later one.
std::vector<HitWire> hit_wires(const ISlice::map_t& activity)
{
    std::unordered_map<const IWire*, size_t> wire_to_chan;
    for (size_t position = 0; const auto& entry : activity) {
        for (const IWire::pointer& wire : entry.first->wires()) {
            wire_to_chan[wire.get()] = position;
        }
        ++position;
    }
    std::vector<HitWire> hits;
    hits.reserve(wire_to_chan.size());
    for (const auto& [wire, channel] : wire_to_chan) {
        hits.push_back({wire->planeid().ident(), wire->index(), channel});
    }
    // The hash map yields the wires in no fixed order; sorting brings neighbors together for
    // group_channels().
    std::ranges::sort(hits);
    return hits;
}

Components group_channels(const ISlice::map_t& activity, size_t gap)
{
    DisjointSets groups(activity.size());
    const std::vector<HitWire> hits = hit_wires(activity);
    // Comparing neighbors is enough, as wires further apart can only be linked through those
    // between them. With a gap of 2, wires 4, 6 and 9 join 4 to 6 but not 6 to 9. As the wires
    // ascend, testing `last.index` keeps the difference from being negative before the cast.
    for (size_t next = 1; next < hits.size(); ++next) {
        const HitWire& last = hits[next - 1];
        const HitWire& hit = hits[next];
        if (last.plane == hit.plane && last.index >= 0 &&
            static_cast<size_t>(hit.index - last.index) <= gap) {
            groups.join(last.channel, hit.channel);
        }
    }
    return groups.components();
}

IStripeSet::pointer make_stripes(const ISlice& slice, const Components& groups)
{
    auto set = std::make_shared<Data::StripeSet>(slice.ident());
    std::vector<std::shared_ptr<Data::Stripe>> stripes(groups.count);
    for (int position = 0; const auto& [channel, charge] : slice.activity()) {
        std::shared_ptr<Data::Stripe>& stripe = stripes[groups.number[position]];
        // A stripe is made when its first channel is met and takes that channel's position as its
        // ident. A channel without wires was never joined to another, so it gets a stripe of its
        // own.
        if (!stripe) {
            stripe = std::make_shared<Data::Stripe>(position);
            set->push_back(stripe);
        }
        stripe->append(channel, charge.value());
        ++position;
    }
    return set;
}

} // namespace

Configuration NaiveStriper::default_configuration() const
{
    Configuration cfg;
    cfg["gap"] = default_gap;
    return cfg;
}

void NaiveStriper::configure(const Configuration& cfg)
{
    // A negative gap wraps around to one wider than any plane.
    m_gap = static_cast<size_t>(get(cfg, "gap", default_gap));
}

bool NaiveStriper::operator()(const ISlice::pointer& slice, IStripeSet::pointer& out)
{
    out = nullptr;
    if (slice) {
        out = make_stripes(*slice, group_channels(slice->activity(), m_gap));
    }
    return true;
}

} // namespace Ostrel::Img
