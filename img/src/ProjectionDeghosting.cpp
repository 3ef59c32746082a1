/*
 * Removes ghost blobs from a cluster graph by comparing what clusters of blobs project onto the
 * three wire planes. find_ghosts projects the clusters and lets one SavedClusters per plane pick
 * those that explain its charge, first by coverage, then by near coverage. count_planes turns the
 * picks into a score from 0 to 3, and survives chooses a triple of cuts by that score. The shadow
 * graph, the projections and the scores are all indexed by the same cluster numbers, so none of
 * them may be reordered alone.
 */
#include "OstrelImg/ProjectionDeghosting.h"

#include "OstrelAux/ClusterHelpers.h"
#include "OstrelAux/ClusterShadow.h"
#include "OstrelImg/CellMap.h"
#include "OstrelImg/DryRun.h"
#include "OstrelUtil/NamedFactory.h"

#include <json/writer.h>

#include <algorithm>
#include <cmath>
#include <ranges>
#include <stdexcept>

OSTREL_FACTORY(ProjectionDeghosting, Ostrel::Img::ProjectionDeghosting, Ostrel::INamed,
               Ostrel::IClusterFilter, Ostrel::IConfigurable)

namespace Ostrel::Img {

using namespace Projection2D;

namespace {

using shadow_graph_t = Aux::ClusterShadow::graph_t;

/// The clusters that one plane needs in order to explain what it sees.
class SavedClusters {
public:
    /// Takes the clusters in order, and saves each that no saved one covers or equals in its live cells.
    /// Those that it covers give way to it.
    SavedClusters(int plane, const shadow_graph_t& shadows, const std::vector<GroupProjection>& projections)
        : m_plane(plane), m_shadows(shadows), m_projections(projections), m_equals(projections.size())
    {
        // A cluster without live slices in this plane is never offered, so its list stays empty
        // and the plane adds nothing to its count.
        for (size_t cluster = 0; cluster < projections.size(); ++cluster) {
            if (projections[cluster].nlive_slices[plane] > 0) {
                offer(cluster);
            }
        }
    }

    /// Drops those whose charge another nearly covers. Each cluster in turn is judged against the later ones,
    /// dropped or not; one that is dropped before its turn loses it.
    void drop_nearly_covered(std::span<const double> cut_values)
    {
        // Kept apart from m_equals because is_saved reads the lists: clearing one at once would
        // hide a rival from clusters still to be judged. Example: 0, 1 and 2 are saved and shadow
        // one another. If 0 covers 1, then 1 loses its turn and isn't judged against 2, while 0
        // still is.
        std::vector<bool> dropped(m_equals.size());
        for (size_t cluster = 0; cluster < m_equals.size(); ++cluster) {
            if (!is_saved(cluster) || dropped[cluster]) {
                continue;
            }
            for (const size_t rival : saved_rivals(cluster)) {
                // A rival with a lower number counts as OTHER: the pair was judged in that rival's
                // turn, or given up when the rival lost it. Two that come out equal here both
                // stay.
                const Coverage coverage =
                    rival > cluster ? judge_coverage_alt(map(rival), map(cluster), cut_values) : OTHER;
                if (coverage == REF_COVERS_TAR) {
                    dropped[cluster] = true;
                } else if (coverage == TAR_COVERS_REF) {
                    dropped[rival] = true;
                }
            }
        }
        for (size_t cluster = 0; cluster < m_equals.size(); ++cluster) {
            if (dropped[cluster]) {
                // This also drops the clusters that equal this one, as the plane records them
                // nowhere else.
                m_equals[cluster].clear();
            }
        }
    }

    /// For each saved cluster, itself and those that equal it.
    auto lists() const
    {
        return m_equals | std::views::filter([](const std::vector<size_t>& list) { return !list.empty(); });
    }

    auto size() const { return std::ranges::distance(lists()); }

private:
    const CellMap& map(size_t cluster) const { return m_projections[cluster].maps[m_plane]; }
    bool is_saved(size_t cluster) const { return !m_equals[cluster].empty(); }

    /// The saved clusters that shadow this one in the plane, in ascending order. One that does so on both
    /// faces comes twice.
    std::vector<size_t> saved_rivals(size_t cluster) const
    {
        std::vector<size_t> rivals;
        for (const auto& edge : GraphTools::mir(boost::out_edges(cluster, m_shadows))) {
            const size_t rival = boost::target(edge, m_shadows);
            if (is_saved(rival) && m_shadows[edge].wpid.index() == m_plane) {
                rivals.push_back(rival);
            }
        }
        return rivals;
    }

    void offer(size_t cluster)
    {
        // saved_rivals returns a list of its own, so clearing entries of m_equals in the loop
        // doesn't disturb it. Example: 0 is saved and 1 equals it, so list 0 is {0, 1}. Then 2
        // covers 0: list 0 is emptied, 1 goes with it, and list 2 becomes {2}.
        for (const size_t rival : saved_rivals(cluster)) {
            const Coverage coverage = judge_coverage(map(rival), map(cluster));
            if (coverage == REF_COVERS_TAR) {
                return;
            }
            if (coverage == REF_EQ_TAR) {
                m_equals[rival].push_back(cluster);
                return;
            }
            if (coverage == TAR_COVERS_REF) {
                m_equals[rival].clear();
            }
        }
        m_equals[cluster] = {cluster};
    }

    int m_plane;
    // Both are references, so the graph and the projections must outlive this object.
    const shadow_graph_t& m_shadows;
    const std::vector<GroupProjection>& m_projections;
    /// By cluster: itself and those found equal to it if it is saved, else nothing.
    std::vector<std::vector<size_t>> m_equals;
};

using planes_t = std::array<SavedClusters, 3>;

/// By cluster, the number of planes that saved it, less those in which it only equals a cluster that more
/// planes saved.
std::vector<int> count_planes(const planes_t& planes, size_t nclusters)
{
    std::vector<int> nsaved(nclusters);
    for (const SavedClusters& plane : planes) {
        for (const std::vector<size_t>& equals : plane.lists()) {
            for (const size_t cluster : equals) {
                ++nsaved[cluster];
            }
        }
    }

    // A copy, so that the deductions don't change the counts being compared. Example: three planes
    // saved 4, and one saved 7 as its equal. There the highest count is 3, so 7 falls from 1 to 0
    // and 4 keeps its 3.
    std::vector<int> nplanes = nsaved;
    const auto times_saved = [&](size_t cluster) { return nsaved[cluster]; };
    for (const SavedClusters& plane : planes) {
        for (const std::vector<size_t>& equals : plane.lists()) {
            const int most = std::ranges::max(equals | std::views::transform(times_saved));
            for (const size_t cluster : equals) {
                nplanes[cluster] -= nsaved[cluster] != most;
            }
        }
    }
    return nplanes;
}

/// Why a triple of cuts runs past the end of the `nvalues` cut values.
std::string missing_cuts(size_t nvalues, int stride)
{
    if (stride < 0) {
        return String::format(
            "\"global_deghosting_cut_nparas\" is %d: it must be 0 or more, as the triples of "
            "\"global_deghosting_cut_values\" start that far apart",
            stride);
    }
    // The last triple starts at twice the stride and has 3 entries, so a stride of 3 needs 9. The
    // sums use 64 bits because doubling a large int could overflow.
    return String::format(
        "\"global_deghosting_cut_values\" has %d entries: it needs %d, for the triples that "
        "start at entries 0, %d and %d (\"global_deghosting_cut_nparas\" apart, now %d)",
        nvalues, 2 * int64_t{stride} + 3, stride, 2 * int64_t{stride}, stride);
}

} // namespace

ProjectionDeghosting::ProjectionDeghosting() : Aux::Logger("ProjectionDeghosting", "img") {}

Configuration ProjectionDeghosting::default_configuration() const
{
    // The floor at 0 is there because take must not be given a negative count. A list shorter than
    // the count is shown whole.
    const int64_t ncuts = std::max<int64_t>(0, int64_t{3} * m_global_deghosting_cut_nparas);

    Configuration cfg;
    cfg["verbose"] = m_verbose;
    cfg["nchan"] = m_nchan;
    cfg["nslice"] = m_nslice;
    cfg["dryrun"] = m_dryrun;
    cfg["global_deghosting_cut_nparas"] = m_global_deghosting_cut_nparas;
    cfg["global_deghosting_cut_values"] =
        json_array(m_global_deghosting_cut_values | std::views::take(ncuts));
    cfg["uncer_cut"] = m_uncer_cut;
    cfg["dead_default_charge"] = m_dead_default_charge;
    cfg["judge_alt_cut_values"] = json_array(m_judge_alt_cut_values | std::views::take(4));
    return cfg;
}

void ProjectionDeghosting::configure(const Configuration& cfg)
{
    m_verbose = get(cfg, "verbose", m_verbose);
    m_nchan = get(cfg, "nchan", m_nchan);
    m_nslice = get(cfg, "nslice", m_nslice);
    m_dryrun = get(cfg, "dryrun", m_dryrun);
    m_global_deghosting_cut_nparas = get(cfg, "global_deghosting_cut_nparas", m_global_deghosting_cut_nparas);
    m_global_deghosting_cut_values = get(cfg, "global_deghosting_cut_values", m_global_deghosting_cut_values);
    m_uncer_cut = get(cfg, "uncer_cut", m_uncer_cut);
    m_dead_default_charge = get(cfg, "dead_default_charge", m_dead_default_charge);
    m_judge_alt_cut_values = get(cfg, "judge_alt_cut_values", m_judge_alt_cut_values);
    log->debug("{}", fmt::streamed(cfg));
}

bool ProjectionDeghosting::operator()(const ICluster::pointer& in, ICluster::pointer& out)
{
    out = nullptr;
    if (!in) {
        log->debug("EOS");
        return true;
    }
    const cluster_graph_t& in_graph = in->graph();
    log->debug("in_graph: {}", Log::lazy(Aux::dumps, in_graph));

    const std::vector<bool> tagged_bs = find_ghosts(in_graph);
    cluster_graph_t out_graph =
        Aux::filter_graph(in_graph, [&](cluster_vertex_t vertex) { return !tagged_bs[vertex]; });
    // tagged_bs has a flag for each input vertex, so its own size wouldn't tell how many were
    // removed; the difference in vertices does.
    log->debug("tagged_bs.size(): {}", boost::num_vertices(in_graph) - boost::num_vertices(out_graph));
    log->debug("in_graph: {}", Log::lazy(Aux::dumps, in_graph));
    log->debug("out_graph: {}", Log::lazy(Aux::dumps, out_graph));

    out = filter_output(*in, std::move(out_graph), m_dryrun);
    return true;
}

std::vector<bool> ProjectionDeghosting::find_ghosts(const cluster_graph_t& in_graph) const
{
    Aux::ClusterShadow::blob_cluster_map_t clusters;
    // This call fills clusters, which cluster_blobs reads next, so the two can't be swapped.
    const shadow_graph_t shadows = Aux::ClusterShadow::shadow(in_graph, 'w', clusters);
    const auto c2b = Aux::ClusterShadow::cluster_blobs(shadows, clusters);
    log->debug("c2b.size(): {} ", c2b.size());

    Projector projector(in_graph, {m_nchan, m_nslice, m_uncer_cut, m_dead_default_charge});
    std::vector<GroupProjection> projections;
    projections.reserve(c2b.size());
    for (const std::vector<cluster_vertex_t>& blobs : c2b) {
        projections.push_back(projector.project(blobs));
    }

    // Needs the finished projections, as the constructor makes the first selection at once. The
    // sizes are therefore logged before and after the second one.
    planes_t planes{{{0, shadows, projections}, {1, shadows, projections}, {2, shadows, projections}}};
    const auto log_sizes = [&] {
        log->debug("2D --> 3D size: {} {} {}", planes[0].size(), planes[1].size(), planes[2].size());
    };
    log_sizes();
    for (SavedClusters& plane : planes) {
        plane.drop_nearly_covered(m_judge_alt_cut_values);
    }
    log_sizes();

    const std::vector<int> nplanes = count_planes(planes, c2b.size());
    std::vector<bool> is_ghost(boost::num_vertices(in_graph));
    for (size_t cluster = 0; cluster < c2b.size(); ++cluster) {
        if (!survives(projections[cluster], nplanes[cluster])) {
            for (const cluster_vertex_t blob : c2b[cluster]) {
                is_ghost[blob] = true;
            }
        }
    }
    return is_ghost;
}

bool ProjectionDeghosting::survives(const GroupProjection& cluster, int nplanes) const
{
    if (nplanes < 1) {
        return false;
    }
    // A score of 3 uses the triple at 0, 2 the one a stride further, and 1 the one at two strides:
    // with a stride of 3, a score of 1 starts at entry 6. For scores below 3 a negative stride
    // wraps to a huge index, which cut answers with its exception.
    const size_t first = (3 - nplanes) * static_cast<size_t>(m_global_deghosting_cut_nparas);
    const auto cut = [&](size_t position) {
        if (first + position >= m_global_deghosting_cut_values.size()) {
            throw std::out_of_range(
                missing_cuts(m_global_deghosting_cut_values.size(), m_global_deghosting_cut_nparas));
        }
        return m_global_deghosting_cut_values[first + position];
    };

    // Example with cuts 4, 1000 and 200: 3 slices and a charge of 900 per blob give 0.75 and 0.9,
    // whose root of squares is 1.17, and 900 / 200 is 4.5, so the cluster stays. At 500 per blob
    // the root is 0.90 and it goes. The third cut is read only if the first test passes.
    const double charge_per_blob = cluster.minimum_charge / cluster.nblobs;
    const double length = cluster.nslices / cut(0);
    const double brightness = charge_per_blob / cut(1);
    return std::sqrt(length * length + brightness * brightness) >= 1 && charge_per_blob / cut(2) >= 1;
}

} // namespace Ostrel::Img
