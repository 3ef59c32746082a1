/*
 * Removes blobs that are likely ghosts from a cluster graph, in one of three configured rounds.
 * Every round first tags blobs by charge and by their links to highly charged ones. Round 1 then
 * drops two-view blobs whose channels good three-view blobs account for, and links the rest anew
 * by quality. Round 2 drops two-view blobs that stronger blobs on the same measures cover, and
 * round 3 all blobs that weren't tagged as potentially good. The tags are kept by vertex number of
 * the input graph, and the output is a filtered copy.
 */
#include "OstrelImg/InSliceDeghosting.h"

#include "OstrelAux/ClusterHelpers.h"
#include "OstrelImg/DryRun.h"
#include "OstrelImg/GeomClusteringUtil.h"
#include "OstrelUtil/NamedFactory.h"
#include "OstrelUtil/TimeKeeper.h"

#include <json/writer.h>

#include <algorithm>
#include <array>
#include <map>
#include <optional>
#include <unordered_set>

OSTREL_FACTORY(InSliceDeghosting, Ostrel::Img::InSliceDeghosting, Ostrel::INamed, Ostrel::IClusterFilter,
               Ostrel::IConfigurable)

namespace Ostrel::Img {

namespace {

using enum InSliceDeghosting::BLOB_QUALITY_BITPOS;
using tag_t = InSliceDeghosting::BLOB_QUALITY_BITPOS;
using vertex_tags_t = InSliceDeghosting::vertex_tags_t;

constexpr int nplanes = 3;

// ---- Tags

bool has_tag(const vertex_tags_t& tags, cluster_vertex_t vertex, tag_t tag)
{
    const auto found = tags.find(vertex);
    // A vertex without an entry has no tags, and looking it up doesn't create one.
    return found != tags.end() && (found->second & (1 << tag)) != 0;
}

void set_tag(vertex_tags_t& tags, cluster_vertex_t vertex, tag_t tag)
{
    // A new entry starts at 0, and setting one bit leaves the others alone, so a vertex can gather
    // several tags.
    tags[vertex] |= 1 << tag;
}

/// Each bit position in use, and how many vertices have it set.
std::string dump_blob_tags(const vertex_tags_t& tags)
{
    std::string text = "blob_tags ";
    // The loop relies on GOOD and TO_BE_REMOVED being the lowest and the highest position; a tag
    // outside them wouldn't be listed.
    for (int bit = GOOD; bit <= TO_BE_REMOVED; ++bit) {
        const auto count =
            std::ranges::count_if(tags, [bit](const auto& entry) { return (entry.second >> bit) & 1; });
        if (count > 0) {
            text += String::format(" %d %d", bit, count);
        }
    }
    return text;
}

Aux::vertex_predicate_t not_to_be_removed(const vertex_tags_t& tags)
{
    // The tags are captured by reference: they must outlive the predicate, which also sees tags
    // set later. Vertices other than blobs are never tagged, so they stay.
    return [&tags](cluster_vertex_t vertex) { return !has_tag(tags, vertex, TO_BE_REMOVED); };
}

/// The quality of each blob that stays, from 0 for the best to 3, by the vertex number that it will have.
vertex_groups_t quality_groups(const cluster_graph_t& cg, const vertex_tags_t& tags)
{
    vertex_groups_t groups;
    groups.reserve(tags.size());
    size_t nremoved = 0;
    for (const cluster_vertex_t blob : oftype(cg, 'b')) {
        if (has_tag(tags, blob, TO_BE_REMOVED)) {
            ++nremoved;
        } else {
            // Dropping a blob moves each later vertex down by one. If blobs 3, 5 and 7 exist and 5
            // is removed, 3 keeps its number and 7 becomes 6. This needs the blobs in ascending
            // order and a filtered copy that keeps the vertex order. The group is 0 for
            // potentially good, 2 for no verdict and 3 for potentially bad; 1 would need both
            // tags, which round 1 doesn't give to one blob.
            groups[blob - nremoved] =
                (has_tag(tags, blob, POTENTIAL_GOOD) ? 0 : 2) + (has_tag(tags, blob, POTENTIAL_BAD) ? 1 : 0);
        }
    }
    return groups;
}

void log_group_sizes(const vertex_groups_t& groups, spdlog::logger& log)
{
    if (!log.should_log(spdlog::level::debug)) {
        return;
    }
    std::map<int, int> group_sizes;
    for (const auto& [blob, group] : groups) {
        ++group_sizes[group];
    }
    for (const auto& [group, size] : group_sizes) {
        log.debug("group_sizes: {} {}", group, size);
    }
}

// ---- The blobs of one slice

/// By plane index, channel idents in ascending order.
using channel_map_t = std::array<std::vector<int>, nplanes>;

/// The first and last position of a blob's wires in a plane, counted along the pitch.
using wire_range_t = std::pair<int, int>;

/// By plane index; none where the blob has no wire.
using wire_ranges_t = std::array<std::optional<wire_range_t>, nplanes>;

/// By channel ident, how many blobs claim it.
using wire_score_map_t = std::unordered_map<int, int>;

void connected_wires(const cluster_graph_t& cg, cluster_vertex_t blob, channel_map_t& channels,
                     wire_ranges_t& ranges)
{
    for (const cluster_vertex_t other : neighbors(cg, blob)) {
        if (cg[other].code() == 'w') {
            const IWire& wire = *cg[other].wire();
            // A negative plane index can't be used as an array position, so such a wire is
            // ignored.
            if (const int plane = wire.planeid().index(); plane >= 0) {
                channels[plane].push_back(wire.channel());
                std::optional<wire_range_t>& range = ranges[plane];
                // Only the ends are kept: wires 4, 9 and 6 give the range 4 to 9, whether or not
                // those between belong to the blob.
                range = range ? wire_range_t(std::min(range->first, wire.index()),
                                             std::max(range->second, wire.index()))
                              : wire_range_t(wire.index(), wire.index());
            }
        }
    }
    for (std::vector<int>& idents : channels) {
        // Several wires can share a channel, which must count once when channels are claimed.
        // Sorting comes first because std::unique drops only neighbouring repeats.
        std::ranges::sort(idents);
        idents.erase(std::unique(idents.begin(), idents.end()), idents.end());
    }
}

/// How many wires the two ranges have in common: 0 if they only touch, and less if a gap parts them. A blob
/// without wires in a plane counts as lying on wire 0.
int range_overlap(const std::optional<wire_range_t>& one, const std::optional<wire_range_t>& two)
{
    const wire_range_t a = one.value_or(wire_range_t(0, 0));
    const wire_range_t b = two.value_or(wire_range_t(0, 0));
    // Ranges 2 to 5 and 4 to 9 give 5 - 4 + 1 = 2 common wires; 2 to 5 and 6 to 9 give 0; 2 to 5
    // and 8 to 9 give -2.
    return std::min(a.second, b.second) - std::max(a.first, b.first) + 1;
}

// What the rounds need to know about one blob, gathered from its neighbours in the graph once, so
// that blobs of a slice can be compared without walking the graph again.
struct SliceBlob {
    SliceBlob(const cluster_graph_t& cg, cluster_vertex_t blob)
        : vertex(blob), charge(cg[blob].blob()->value()), face(cg[blob].blob()->face().get()),
          measures(neighbors_oftype<IMeasure::pointer>(cg, blob))
    {
        // Has to come before the loop, which reads the channels. A plane with channels but no
        // measure stays not live.
        connected_wires(cg, blob, channels, wires);
        for (const cluster_vertex_t measure : measures) {
            if (const int plane = cg[measure].measure()->planeid().index(); plane >= 0) {
                live[plane] = !channels[plane].empty();
            }
        }
    }

    // Counts the measures linked to the blob, not the planes in which it has wires.
    size_t nviews() const { return measures.size(); }

    cluster_vertex_t vertex;
    double charge;
    /// Wires of two faces lie in different planes, so their positions can't be compared.
    const IAnodeFace* face;
    channel_map_t channels;
    wire_ranges_t wires;
    std::vector<cluster_vertex_t> measures;
    /// By plane index, whether it has a measure and channels there.
    std::array<bool, nplanes> live{};
};

/// Whether the blobs lie on one face and their wires touch or overlap in all three planes, and overlap in at
/// least two.
bool adjacent(const SliceBlob& one, const SliceBlob& two)
{
    if (one.face != two.face) {
        return false;
    }
    int noverlapping = 0;
    for (int plane = 0; plane < nplanes; ++plane) {
        const int overlap = range_overlap(one.wires[plane], two.wires[plane]);
        if (!one.wires[plane] || overlap < 0) {
            return false;
        }
        // Overlaps of 3, 1 and 0 make the blobs adjacent; 3, 0 and 0 don't, as only one plane
        // really overlaps; 3, 2 and -1 fail above because of the gap.
        noverlapping += overlap > 0;
    }
    return noverlapping >= 2;
}

using blob_list_t = std::vector<const SliceBlob*>;

/// The slice's blobs in vertex order. None if it has no two-view blob, since only those can be found wanting.
std::vector<SliceBlob> contested_blobs(const cluster_graph_t& cg, cluster_vertex_t slice)
{
    // A first pass only counts measures, so the costlier SliceBlob entries are built just for
    // slices that need them. It visits all neighbours even after a match, so that any that isn't a
    // blob raises an error.
    bool contested = false;
    for (const cluster_vertex_t blob : neighbors(cg, slice)) {
        if (cg[blob].code() != 'b') {
            raise<ValueError>("'s' node connnected to '%s' not implemented!", cg[blob].code());
        }
        contested = contested || neighbors_oftype<IMeasure::pointer>(cg, blob).size() == 2;
    }

    std::vector<SliceBlob> blobs;
    if (contested) {
        blobs.reserve(boost::out_degree(slice, cg));
        for (const cluster_vertex_t blob : neighbors(cg, slice)) {
            blobs.emplace_back(cg, blob);
        }
    }
    return blobs;
}

// The result points into `blobs`, which must neither be resized nor destroyed while the list is in
// use.
blob_list_t three_view_blobs(const std::vector<SliceBlob>& blobs, const vertex_tags_t& tags, tag_t tag)
{
    blob_list_t tagged;
    for (const SliceBlob& blob : blobs) {
        if (blob.nviews() == 3 && has_tag(tags, blob.vertex, tag)) {
            tagged.push_back(&blob);
        }
    }
    return tagged;
}

/// A blob that adjoins two trusted ones is where their track crosses dead channels.
bool cannot_remove(const SliceBlob& blob, const blob_list_t& trusted)
{
    const auto adjoins = [&](const SliceBlob* other) { return adjacent(blob, *other); };
    // The blob can't count itself: it has two views where this is called, and the trusted ones
    // have three.
    return std::ranges::count_if(trusted, adjoins) >= 2;
}

/// A three-view blob claims all of its channels, another those of its live planes.
void claim_channels(const SliceBlob& blob, wire_score_map_t& claims)
{
    for (int plane = 0; plane < nplanes; ++plane) {
        if (blob.live[plane] || blob.nviews() == 3) {
            for (const int channel : blob.channels[plane]) {
                ++claims[channel];
            }
        }
    }
}

/// By plane index, the channels that good three-view blobs account for.
using used_channels_t = std::array<std::unordered_set<int>, nplanes>;

used_channels_t channels_used_by(const blob_list_t& blobs)
{
    used_channels_t used;
    for (const SliceBlob* blob : blobs) {
        for (int plane = 0; plane < nplanes; ++plane) {
            used[plane].insert(blob->channels[plane].begin(), blob->channels[plane].end());
        }
    }
    return used;
}

bool is_explained(const SliceBlob& blob, const used_channels_t& used)
{
    for (int plane = 0; plane < nplanes; ++plane) {
        const auto is_used = [&](int channel) { return used[plane].contains(channel); };
        // Planes that aren't live don't count. With live channels 10 and 11 in one plane and 40 in
        // another, the blob is explained only if all three are used in their planes. A single
        // unused channel keeps it.
        if (blob.live[plane] && !std::ranges::all_of(blob.channels[plane], is_used)) {
            return false;
        }
    }
    return true;
}

/// The share of its channels that a blob has to itself, in the live plane where that is largest. A channel is
/// split evenly among the blobs that claim it, and a used one is worth nothing.
float high_score(const SliceBlob& blob, const wire_score_map_t& claims, const used_channels_t& used)
{
    // Stays -1 only if the blob has channels in all planes but none of them is live.
    float highest = -1;
    for (int plane = 0; plane < nplanes; ++plane) {
        const std::vector<int>& channels = blob.channels[plane];
        if (channels.empty()) {
            highest = std::max(highest, 0.0F);
        } else if (blob.live[plane]) {
            float sum = 0;
            for (const int channel : channels) {
                if (!used[plane].contains(channel)) {
                    // The blob must have claimed its channels before, or `at` throws. Of four
                    // channels, let one be used and the others be claimed by 1, 2 and 2 blobs: the
                    // sum is 1 + 0.5 + 0.5 = 2, and the score 2 / 4 = 0.5.
                    sum = static_cast<float>(sum + 1.0 / claims.at(channel));
                }
            }
            highest = std::max(highest, sum / static_cast<float>(channels.size()));
        }
    }
    return highest;
}

// ---- Round 1

void tag_explained(const std::vector<SliceBlob>& blobs, float threshold, vertex_tags_t& tags)
{
    const blob_list_t good = three_view_blobs(blobs, tags, GOOD);
    // Used channels come from blobs that are themselves above the charge threshold; a mere link to
    // such a blob isn't enough.
    const used_channels_t used = channels_used_by(good);

    wire_score_map_t claims;
    blob_list_t suspects;
    for (const SliceBlob& blob : blobs) {
        if (blob.nviews() != 2) {
            continue;
        }
        // Two things protect a blob in this round: a potentially good tag, or two good neighbours
        // that it adjoins.
        const bool suspect = !has_tag(tags, blob.vertex, POTENTIAL_GOOD) && !cannot_remove(blob, good);
        if (suspect && is_explained(blob, used)) {
            // A removed blob claims nothing, so its channels don't lower the scores of those that
            // stay. The decision doesn't depend on claims, so the order of the blobs doesn't
            // matter.
            set_tag(tags, blob.vertex, TO_BE_REMOVED);
            continue;
        }
        claim_channels(blob, claims);
        if (suspect) {
            suspects.push_back(&blob);
        }
    }
    // Scores need the claims of all remaining two-view blobs, hence a second loop. A low score
    // doesn't remove the blob: it only puts it into another quality group, which limits the links
    // it can get.
    for (const SliceBlob* blob : suspects) {
        if (high_score(*blob, claims, used) <= threshold) {
            set_tag(tags, blob->vertex, POTENTIAL_BAD);
        }
    }
}

// ---- Round 2

/// By measure vertex, those of its blobs that score above the threshold.
using credible_blobs_t = std::unordered_map<cluster_vertex_t, blob_list_t>;

credible_blobs_t credible_blobs(const std::vector<SliceBlob>& blobs, const vertex_tags_t& tags,
                                float threshold)
{
    const auto takes_part = [](const SliceBlob& blob) { return blob.nviews() == 2 || blob.nviews() == 3; };

    // Unlike in round 1, three-view blobs claim channels too, and all claims must be in before the
    // first score is taken.
    wire_score_map_t claims;
    for (const SliceBlob& blob : blobs) {
        if (takes_part(blob)) {
            claim_channels(blob, claims);
        }
    }

    // With no channel marked as used, the score depends only on how many blobs share each channel.
    const used_channels_t none_used;
    credible_blobs_t credible;
    for (const SliceBlob& blob : blobs) {
        const bool trusted = blob.nviews() == 3 && has_tag(tags, blob.vertex, POTENTIAL_GOOD);
        // A potentially good three-view blob gets the full score at once, however much it shares.
        // Blobs with other than two or three views get 0.
        const float score = trusted ? 1 : takes_part(blob) ? high_score(blob, claims, none_used) : 0;
        if (score > threshold) {
            for (const cluster_vertex_t measure : blob.measures) {
                credible[measure].push_back(&blob);
            }
        }
    }
    return credible;
}

/// Whether `other` lies on the blob's face and has at least the `share` of the blob's range of wires in the
/// plane, and more than that share of its charge.
bool covers(const SliceBlob& other, const SliceBlob& blob, int plane, double share)
{
    const std::optional<wire_range_t>& wires = blob.wires[plane];
    if (&other == &blob || other.face != blob.face || !wires || !other.wires[plane]) {
        return false;
    }
    const double width = wires->second - wires->first + 1;
    // The width is at least 1, so the division is sound. If the blob has wires 10 to 13 and the
    // other 12 to 20, two of four are covered: 0.5, which is enough for a share of 0.5. The other
    // must then also have more than half of the blob's charge.
    return range_overlap(wires, other.wires[plane]) / width >= share && other.charge > share * blob.charge;
}

void tag_covered(const cluster_graph_t& cg, const std::vector<SliceBlob>& blobs, float threshold,
                 vertex_tags_t& tags)
{
    const blob_list_t trusted = three_view_blobs(blobs, tags, POTENTIAL_GOOD);
    // This and the trusted list are fixed before the loop and ignore removals made in it, so the
    // result doesn't depend on the order of the blobs.
    const credible_blobs_t credible = credible_blobs(blobs, tags, threshold);

    for (const SliceBlob& blob : blobs) {
        const auto is_covered_in = [&](cluster_vertex_t measure) {
            const int plane = cg[measure].measure()->planeid().index();
            const auto rivals = credible.find(measure);
            return plane >= 0 && blob.live[plane] && rivals != credible.end() &&
                   std::ranges::any_of(rivals->second, [&](const SliceBlob* other) {
                       return covers(*other, blob, plane, threshold);
                   });
        };
        // Each measure needs a covering blob, but it can be a different one for each. The blob's
        // own potentially good tag doesn't protect it here, only trusted neighbours do.
        if (blob.nviews() == 2 && std::ranges::all_of(blob.measures, is_covered_in) &&
            !cannot_remove(blob, trusted)) {
            set_tag(tags, blob.vertex, TO_BE_REMOVED);
        }
    }
}

} // namespace

InSliceDeghosting::InSliceDeghosting() : Aux::Logger("InSliceDeghosting", "img") {}

Configuration InSliceDeghosting::default_configuration() const
{
    Configuration cfg;
    cfg["dryrun"] = m_dryrun;
    cfg["good_blob_charge_th"] = m_good_blob_charge_th;
    cfg["clustering_policy"] = m_clustering_policy;
    cfg["config_round"] = m_config_round;
    cfg["deghost_th"] = m_deghost_th;
    cfg["deghost_th1"] = m_deghost_th1;
    return cfg;
}

void InSliceDeghosting::configure(const Configuration& cfg)
{
    const bool dryrun = get(cfg, "dryrun", m_dryrun);
    const int round = get(cfg, "config_round", m_config_round);
    // Tested before any member is set, so a rejected configuration leaves the old one whole. A dry
    // run may name a round that doesn't exist.
    if (!dryrun && (round < 1 || round > 3)) {
        raise<ValueError>("\"config_round\" is %d: it must be 1, 2 or 3", round);
    }
    m_dryrun = dryrun;
    m_config_round = round;
    m_good_blob_charge_th = get(cfg, "good_blob_charge_th", m_good_blob_charge_th);
    m_clustering_policy = get(cfg, "clustering_policy", m_clustering_policy);
    m_deghost_th = get(cfg, "deghost_th", m_deghost_th);
    m_deghost_th1 = get(cfg, "deghost_th1", m_deghost_th1);
    log->debug("{}", fmt::streamed(cfg));
}

bool InSliceDeghosting::operator()(const ICluster::pointer& in, ICluster::pointer& out)
{
    out = nullptr;
    if (!in) {
        log->debug("EOS");
        return true;
    }
    const cluster_graph_t& in_graph = in->graph();
    log->debug("in_graph: {}", Log::lazy(Aux::dumps, in_graph));

    cluster_graph_t out_graph = deghost(in_graph);
    log->debug("in_graph: {}", Log::lazy(Aux::dumps, in_graph));
    log->debug("out_graph: {}", Log::lazy(Aux::dumps, out_graph));

    out = filter_output(*in, std::move(out_graph), m_dryrun);
    return true;
}

// Has to run first, as the later steps read its tags, and on a graph that still has its blob
// links. The tag spreads by one link only: in a chain A, B, C with just A above the threshold, A
// gets both tags, B becomes potentially good and C gets none.
void InSliceDeghosting::blob_quality_ident(const cluster_graph_t& cg, vertex_tags_t& tags) const
{
    for (const cluster_vertex_t blob : oftype(cg, 'b')) {
        if (cg[blob].blob()->value() > m_good_blob_charge_th) {
            set_tag(tags, blob, GOOD);
            set_tag(tags, blob, POTENTIAL_GOOD);
            for (const cluster_vertex_t linked : neighbors_oftype<IBlob::pointer>(cg, blob)) {
                set_tag(tags, linked, POTENTIAL_GOOD);
            }
        }
    }
}

void InSliceDeghosting::local_deghosting(const cluster_graph_t& cg, vertex_tags_t& tags) const
{
    for (const cluster_vertex_t slice : oftype(cg, 's')) {
        // Each slice is judged by itself. The temporary list lives until the call ends, which
        // covers the pointers taken into it.
        tag_explained(contested_blobs(cg, slice), m_deghost_th1, tags);
    }
}

void InSliceDeghosting::local_deghosting1(const cluster_graph_t& cg, vertex_tags_t& tags) const
{
    for (const cluster_vertex_t slice : oftype(cg, 's')) {
        // Uses a threshold of its own, which serves both as the least score of a credible blob and
        // as the share that it must cover.
        tag_covered(cg, contested_blobs(cg, slice), m_deghost_th, tags);
    }
}

cluster_graph_t InSliceDeghosting::deghost(const cluster_graph_t& in_graph) const
{
    switch (m_config_round) {
    case 1:
        return remove_explained_and_relink(in_graph);
    case 2:
        return remove_covered(in_graph);
    case 3:
        return remove_faint(in_graph);
    default:
        // Only a dry run gets here.
        return {};
    }
}

cluster_graph_t InSliceDeghosting::remove_explained_and_relink(const cluster_graph_t& in_graph) const
{
    TimeKeeper timer("InSliceDeghosting");
    vertex_tags_t blob_tags;

    log->debug("{}", timer("start blob tagging"));
    blob_quality_ident(in_graph, blob_tags);
    log->debug("conf 1 step 1 {}", Log::lazy(dump_blob_tags, blob_tags));

    log->debug("{}", timer("start local (in-slice) de-ghosting"));
    local_deghosting(in_graph, blob_tags);
    log->debug("conf 1 step 2 {}", Log::lazy(dump_blob_tags, blob_tags));

    log->debug("{}", timer("start delete some blobs"));
    // Refers to `blob_tags`, so it must not be used before the in-slice step has set the removal
    // tags.
    const Aux::vertex_predicate_t stays = not_to_be_removed(blob_tags);
    log->debug("conf 1 step 3 {}", Log::lazy(dump_blob_tags, blob_tags));

    log->debug("{}", timer("start per group clustering"));
    log->debug("cg_old_bb: {}", Log::lazy([&] { return Aux::dumps(Aux::filter_graph(in_graph, stays)); }));
    // Old links go together with the removed blobs, since all blob links are made anew below.
    cluster_graph_t cg_new_bb = Aux::without_blob_links(in_graph, stays);
    log->debug("cg_new_bb: {}", Log::lazy(Aux::dumps, cg_new_bb));

    // Built from the input graph, where the tags are valid, but keyed by the vertex numbers of the
    // copy, which the clustering uses.
    const vertex_groups_t groups = quality_groups(in_graph, blob_tags);
    log->debug("conf 1 step 4 {}", Log::lazy(dump_blob_tags, blob_tags));
    log_group_sizes(groups, *log);
    // Only blobs of equal quality are linked, so a potentially bad blob can't join a potentially
    // good one. Empty groups would lift this rule, but they arise only when no blob is left.
    grouped_geom_clustering(cg_new_bb, m_clustering_policy, groups);

    log->debug("{}", timer("end"));
    log->debug("cg_new_bb: {}", Log::lazy(Aux::dumps, cg_new_bb));
    return cg_new_bb;
}

cluster_graph_t InSliceDeghosting::remove_covered(const cluster_graph_t& in_graph) const
{
    vertex_tags_t blob_tags;
    blob_quality_ident(in_graph, blob_tags);
    log->debug("conf 2 {}", Log::lazy(dump_blob_tags, blob_tags));
    local_deghosting1(in_graph, blob_tags);

    // No clustering follows here, so this round makes no new blob links.
    cluster_graph_t cg_new_bb = Aux::filter_graph(in_graph, not_to_be_removed(blob_tags));
    log->debug("cg_new_bb 2nd: {}", Log::lazy(Aux::dumps, cg_new_bb));
    return cg_new_bb;
}

cluster_graph_t InSliceDeghosting::remove_faint(const cluster_graph_t& in_graph) const
{
    vertex_tags_t blob_tags;
    blob_quality_ident(in_graph, blob_tags);
    log->debug("conf 3 {}", Log::lazy(dump_blob_tags, blob_tags));

    cluster_graph_t cg_new_bb = Aux::filter_graph(in_graph, [&](cluster_vertex_t vertex) {
        // Needs no comparison within slices: a blob stays if its charge is above the threshold or
        // if it is linked to one whose charge is. Vertices of other kinds all stay.
        return in_graph[vertex].code() != 'b' || has_tag(blob_tags, vertex, POTENTIAL_GOOD);
    });
    log->debug("cg_new_bb 3rd: {}", Log::lazy(Aux::dumps, cg_new_bb));
    return cg_new_bb;
}

} // namespace Ostrel::Img
