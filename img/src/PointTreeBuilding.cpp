/*
 * Turns a live cluster graph, and with a multiplicity of 2 also a dead one, into point cloud trees
 * and then into one tensor set. A tree has a root, a node for each geometric group and below it a
 * node for each blob. The blobs are also listed as Leaf records, which the attach functions walk
 * in batches to hang named clouds on the nodes: "3d" and "scalar" for live blobs, "scalar" and
 * "corner" for dead ones. Sampling must come before the scalars, since it fills in the centers and
 * point counts that these store.
 */
#include "OstrelImg/PointTreeBuilding.h"

#include "OstrelAux/ClusterHelpers.h"
#include "OstrelAux/TensorDM.h"
#include "OstrelImg/Projection2D.h"
#include "OstrelImg/SamplingFrame.h"
#include "OstrelUtil/NamedFactory.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <numeric>

OSTREL_FACTORY(PointTreeBuilding, Ostrel::Img::PointTreeBuilding, Ostrel::INamed,
               Ostrel::IClusterFaninTensorSet, Ostrel::IConfigurable)

namespace Ostrel::Img {

namespace {

using PointCloud::Array;
using PointCloud::Dataset;
using PointCloud::Tree::node_t;

/// A blob and its node, with the summary of its sampled points.
struct Leaf {
    // This and the clouds are references, so a Leaf must not outlive the cluster's graph or the
    // tree.
    const IBlob::pointer& blob;
    PointCloud::Tree::named_pointclouds_t& clouds;
    /// Its position among the tree's blobs.
    int blob_index;
    // The center and npoints are set by attach_samples. Dead blobs are not sampled and keep these
    // defaults, which then go into their scalar cloud.
    Point center = {};
    int npoints = 0;

    const ISlice& slice() const { return *blob->slice(); }
    const RayGrid::strips_t& strips() const { return blob->shape().strips(); }
};

/// Gives the root its group nodes and these their blob nodes, which are returned in tree order.
std::vector<Leaf> grow_tree(node_t& root, const ICluster& cluster, spdlog::logger& log, size_t call)
{
    const cluster_graph_t& graph = cluster.graph();
    log.debug("load cluster {} at call={}: {}", cluster.ident(), call, Log::lazy(Aux::dumps, graph));
    const auto groups = Projection2D::get_geom_clusters(graph);
    log.debug("got {} clusters", groups.size());

    // A new tree has no views or facades that a notification could reach.
    constexpr bool notify = false;
    std::vector<Leaf> leaves;
    // Going by number ties the order of the group nodes, and with it the blob indices, to the
    // numbering of the groups.
    for (int number = 0; number < std::ssize(groups); ++number) {
        node_t* group = root.insert(notify);
        for (const cluster_vertex_t vertex : groups.at(number)) {
            node_t* node = group->insert(notify);
            // The size before the insertion is the new blob's index, so the count runs on from one
            // group to the next.
            leaves.push_back(
                {graph[vertex].blob(), node->value.local_pcs(), static_cast<int>(leaves.size())});
        }
    }
    return leaves;
}

/// Gives each blob its rows of `all`, in turn, as the cloud of that name.
template <typename Count>
void share_out(const Dataset& all, const std::string& name, std::span<const Leaf> leaves, Count rows_of)
{
    // Row counts of 3, 0 and 2 give slices that start at 0, 3 and 3. The counts must follow the
    // order in which the rows were gathered, or blobs would get the points of their neighbors.
    size_t first = 0;
    for (const Leaf& leaf : leaves) {
        // std::invoke lets the caller pass a lambda or a pointer to a member such as
        // &Leaf::npoints.
        const size_t count = std::invoke(rows_of, leaf);
        leaf.clouds.emplace(name, all.slice(first, count));
        first += count;
    }
}

// The plain mean of the points, without weights. With no points the division would be 0/0 and give
// a NaN center, hence the error, which also ends the sampling of the whole cluster.
Point calc_blob_center(const Dataset& cloud)
{
    if (cloud.size_major() == 0) {
        raise<ValueError>("empty point cloud");
    }
    const auto mean = [&](std::string_view name) {
        const auto values = cloud.elements<double>(name);
        return std::accumulate(values.begin(), values.end(), 0.0) / values.size();
    };
    return {mean("x"), mean("y"), mean("z")};
}

/// Truncated toward zero.
int tick_index(double time, double tick_span)
{
    const double ticks = time / tick_span;
    // Written as a negated comparison so that NaN, for which any comparison is false, is rejected
    // along with values too large. Converting such a value to int would be undefined.
    if (!(std::abs(ticks) <= std::numeric_limits<int>::max())) {
        raise<ValueError>(
            "the slice time %g ns is too many ticks for an int: count it from the frame's start", time);
    }
    return static_cast<int>(ticks);
}

/// One row for each of the blobs, whose shapes must all have the same layers.
Dataset make_scaler_dataset(std::span<const Leaf> leaves, double tick_span, bool with_faces)
{
    Dataset scalar;
    // The column's element type is whatever the lambda returns, so a change to a lambda's return
    // type changes the stored data. The charge names double for this reason.
    const auto add = [&](const std::string& name, auto value_of) {
        std::vector<decltype(value_of(leaves.front()))> values(leaves.size());
        std::ranges::transform(leaves, values.begin(), value_of);
        scalar.add(name, Array(values));
    };
    add("charge", [](const Leaf& leaf) -> double { return leaf.blob->value(); });
    add("center_x", [](const Leaf& leaf) { return leaf.center.x(); });
    add("center_y", [](const Leaf& leaf) { return leaf.center.y(); });
    add("center_z", [](const Leaf& leaf) { return leaf.center.z(); });
    add("npoints", [](const Leaf& leaf) { return leaf.npoints; });
    add("slice_index_min", [&](const Leaf& leaf) { return tick_index(leaf.slice().start(), tick_span); });
    // The tick at which the slice ends: with ticks of 500, a start of 1000 and a span of 2000 give
    // a minimum of 2 and a maximum of 6.
    add("slice_index_max",
        [&](const Leaf& leaf) { return tick_index(leaf.slice().start() + leaf.slice().span(), tick_span); });

    constexpr std::string_view letters = "uvw";
    // The first blob stands for all: position `index` holds the same layer in each of them. The
    // list must not be empty.
    const RayGrid::strips_t& strips = leaves.front().strips();
    for (size_t index = 0; index < strips.size(); ++index) {
        const int plane = strips[index].layer - RayGrid::nbounds_layers;
        // Skips the bounding layers, whose difference is negative, and any layer past the third
        // plane. The first layer after the bounds gives plane 0 and the columns u_wire_index_min
        // and u_wire_index_max.
        if (0 <= plane && plane < std::ssize(letters)) {
            const std::string stem = letters[plane] + std::string("_wire_index");
            add(stem + "_min", [&](const Leaf& leaf) { return leaf.strips()[index].bounds.first; });
            add(stem + "_max", [&](const Leaf& leaf) { return leaf.strips()[index].bounds.second; });
        }
    }
    if (with_faces) {
        add("face", [](const Leaf& leaf) { return leaf.blob->face()->ident(); });
    }
    return scalar;
}

// Splits the blobs into runs with the same layers in the same order, as make_scaler_dataset needs,
// and gives each run a dataset of its own. Layers A, A, B, A make three runs of 2, 1 and 1 blobs,
// since only neighbors are joined.
void attach_scalars(std::span<const Leaf> leaves, double tick_span, bool with_faces)
{
    while (!leaves.empty()) {
        const auto same_layers = [&](const Leaf& leaf) {
            return std::ranges::equal(leaf.strips(), leaves.front().strips(), {}, &RayGrid::Strip::layer,
                                      &RayGrid::Strip::layer);
        };
        // The first blob always matches itself, so a run has at least one blob and the loop ends.
        const std::span alike(leaves.begin(), std::ranges::find_if_not(leaves, same_layers));
        share_out(make_scaler_dataset(alike, tick_span, with_faces), "scalar", alike,
                  [](const Leaf&) { return 1; });
        leaves = leaves.subspan(alike.size());
    }
}

/// Whether the blobs of the clusters lie on more than one face.
bool on_several_faces(const PointTreeBuilding::input_vector& clusters)
{
    // Faces are compared by address. The live and the dead cluster are searched together, so both
    // trees get the "face" column or neither does.
    const IAnodeFace* first = nullptr;
    for (const ICluster::pointer& cluster : clusters) {
        const cluster_graph_t& graph = cluster->graph();
        for (const cluster_vertex_t vertex : oftype(graph, 'b')) {
            const IAnodeFace* face = graph[vertex].blob()->face().get();
            first = first ? first : face;
            if (face != first) {
                return true;
            }
        }
    }
    return false;
}

/// The corners of one blob after another.
Dataset make_corner_dataset(std::span<const Leaf> leaves)
{
    std::vector<Point> points;
    for (const Leaf& leaf : leaves) {
        const RayGrid::Coordinates& coords = leaf.blob->face()->raygrid();
        for (const auto& [a, b] : leaf.blob->shape().corners()) {
            points.push_back(coords.ray_crossing(a, b));
        }
    }
    Dataset corners;
    add_coordinates(corners, points);
    return corners;
}

// The row counts must come from the same corners() that make_corner_dataset walks, or the slices
// would drift.
void attach_corners(std::span<const Leaf> leaves)
{
    share_out(make_corner_dataset(leaves), "corner", leaves,
              [](const Leaf& leaf) { return leaf.blob->shape().corners().size(); });
}

// Samples the blobs one by one and joins clouds of the same layout into one dataset, which is
// shared out when the layout changes and at the end.
void attach_samples(std::span<Leaf> leaves, IBlobSampler& sampler)
{
    Dataset gathered;
    size_t first = 0;
    // Hands out the rows gathered for the blobs from `first` up to but not including `end`, then
    // starts an empty dataset. It reads npoints, so that must already be set for these blobs.
    const auto flush = [&](size_t end) {
        share_out(std::exchange(gathered, {}), "3d", leaves.subspan(first, end - first), &Leaf::npoints);
        first = end;
    };
    for (size_t index = 0; index < leaves.size(); ++index) {
        Leaf& leaf = leaves[index];
        const Dataset cloud = sampler.sample_blob(leaf.blob, leaf.blob_index);
        leaf.center = calc_blob_center(cloud);
        leaf.npoints = static_cast<int>(cloud.size_major());
        // The flush comes before the append, so the current blob, whose layout differs, starts the
        // next dataset. At index 0 a flush covers no blobs and does no harm.
        if (!gathered.same_layout(cloud)) {
            flush(index);
        }
        gathered.append(cloud);
    }
    // The last run has no change of layout after it to trigger its flush.
    flush(leaves.size());
}

/// The clouds of a batch of blobs are cut from large ones, since arrays of its own would cost each blob more
/// than its sampling. A batch is small enough to stay in the processor's cache.
template <typename Attach>
void for_each_batch(std::span<Leaf> leaves, Attach attach)
{
    constexpr size_t batch_size = 256;
    // For 600 blobs the batches hold 256, 256 and 88. With no blobs `attach` is not called at all.
    for (size_t first = 0; first < leaves.size(); first += batch_size) {
        attach(leaves.subspan(first, std::min(batch_size, leaves.size() - first)));
    }
}

} // namespace

PointTreeBuilding::PointTreeBuilding() : Aux::Logger("PointTreeBuilding", "img") {}

Configuration PointTreeBuilding::default_configuration() const
{
    Configuration cfg;
    cfg["datapath"] = m_datapath;
    return cfg;
}

void PointTreeBuilding::check_configuration(const Configuration& cfg) const
{
    // These three keys are absent from the default configuration, so their kinds are listed by
    // hand.
    check_keys(cfg, key_kinds(default_configuration(), {{"multiplicity", Json::intValue},
                                                        {"samplers", Json::objectValue},
                                                        {"tags", Json::arrayValue}}));
}

void PointTreeBuilding::configure(const Configuration& cfg)
{
    // Read as a signed int, so that a negative value is refused below instead of wrapping to a
    // large count.
    const int multiplicity = get(cfg, "multiplicity", static_cast<int>(m_multiplicity));
    if (multiplicity != 1 && multiplicity != 2) {
        raise<ValueError>("multiplicity must be 1 or 2");
    }
    m_multiplicity = multiplicity;
    m_tags = get<std::vector<std::string>>(cfg, "tags");
    // Leaves one tag per input: missing ones become empty strings and surplus ones are dropped.
    m_tags.resize(m_multiplicity);
    m_datapath = get(cfg, "datapath", m_datapath);

    read_samplers(cfg, m_samplers, *log);
    // sample_live fetches this sampler with at(), so its absence is reported here and not at the
    // first cluster.
    if (!m_samplers.contains("3d")) {
        raise<ValueError>("m_samplers must have \"3d\" sampler");
    }
}

std::vector<std::string> PointTreeBuilding::input_types() const
{
    return port_types<ICluster>(m_multiplicity);
}

std::unique_ptr<node_t> PointTreeBuilding::sample_live(const ICluster::pointer& icluster,
                                                       bool with_faces) const
{
    auto root = std::make_unique<node_t>();
    std::vector<Leaf> leaves = grow_tree(*root, *icluster, *log, m_count);
    IBlobSampler& sampler = *m_samplers.at("3d");
    for_each_batch(leaves, [&](std::span<Leaf> batch) {
        // Must precede attach_scalars, which copies each blob's center and npoints into columns.
        attach_samples(batch, sampler);
        attach_scalars(batch, m_tick, with_faces);
    });
    log->debug("sampled {} live blobs to tree with {} children", leaves.size(), root->nchildren());
    return root;
}

std::unique_ptr<node_t> PointTreeBuilding::sample_dead(const ICluster::pointer& icluster,
                                                       bool with_faces) const
{
    auto root = std::make_unique<node_t>();
    std::vector<Leaf> leaves = grow_tree(*root, *icluster, *log, m_count);
    for_each_batch(leaves, [&](std::span<const Leaf> batch) {
        attach_scalars(batch, m_tick, with_faces);
        attach_corners(batch);
    });
    log->debug("sampled {} dead blobs to tree with {} children", leaves.size(), root->nchildren());
    return root;
}

void PointTreeBuilding::append_tensors(ITensor::vector& tensors, const node_t& tree,
                                       const std::string& datapath, const std::string& kind) const
{
    const ITensor::vector made = Aux::TensorDM::as_tensors(tree, datapath + "/" + kind);
    log->debug("Made {} {} tensors", made.size(), kind);
    if (!made.empty()) {
        log->debug("tensor {} {}", get<std::string>(made.front()->metadata(), "datapath"),
                   made.front()->size());
    }
    tensors.insert(tensors.end(), made.begin(), made.end());
}

bool PointTreeBuilding::operator()(const input_vector& invec, output_pointer& out)
{
    out = nullptr;
    // All inputs null means the end of the stream, and so does an empty vector, where both counts
    // are 0. Some but not all null is an error. This has to be settled before on_several_faces
    // dereferences the clusters.
    const size_t nmissing = std::ranges::count(invec, input_pointer());
    if (nmissing == invec.size()) {
        log->debug("EOS at call {}", m_count++);
        return true;
    }
    if (nmissing > 0) {
        raise<ValueError>("missing %d input tensors ", nmissing);
    }
    if (invec.size() != m_multiplicity) {
        raise<ValueError>("unexpected multiplicity got %d want %d", invec.size(), m_multiplicity);
    }

    const int ident = invec[0]->ident();
    const std::string datapath = String::with_ident(m_datapath, ident);
    const bool with_faces = on_several_faces(invec);
    ITensor::vector tensors;
    append_tensors(tensors, *sample_live(invec[0], with_faces), datapath, "live");
    if (m_multiplicity == 2) {
        if (invec[1]->ident() != ident) {
            raise<ValueError>("ident mismatch between live and dead clusters");
        }
        append_tensors(tensors, *sample_dead(invec[1], with_faces), datapath, "dead");
    }

    log->debug("Total outtens {} tensors", tensors.size());
    out = Aux::TensorDM::as_tensorset(tensors, ident, Json::objectValue);
    // Advanced last, so the messages logged while the trees were grown carry this call's number.
    ++m_count;
    return true;
}

} // namespace Ostrel::Img
