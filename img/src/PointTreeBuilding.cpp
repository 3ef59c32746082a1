#include "OstrelImg/PointTreeBuilding.h"

#include "OstrelAux/ClusterHelpers.h"
#include "OstrelAux/TensorDM.h"
#include "OstrelImg/Projection2D.h"
#include "OstrelImg/SamplingFrame.h"
#include "OstrelUtil/NamedFactory.h"

#include <algorithm>
#include <cmath>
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
    const IBlob::pointer& blob;
    PointCloud::Tree::named_pointclouds_t& clouds;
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
    for (int number = 0; number < std::ssize(groups); ++number) {
        node_t* group = root.insert(notify);
        for (const cluster_vertex_t vertex : groups.at(number)) {
            leaves.push_back({graph[vertex].blob(), group->insert(notify)->value.local_pcs()});
        }
    }
    return leaves;
}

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
    if (!(std::abs(ticks) <= std::numeric_limits<int>::max())) {
        raise<ValueError>(
            "the slice time %g ns is too many ticks for an int: count it from the frame's start", time);
    }
    return static_cast<int>(ticks);
}

/// One row for each of the blobs, whose shapes must all have the same layers.
Dataset make_scaler_dataset(std::span<const Leaf> leaves, double tick_span)
{
    Dataset scalar;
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
    add("slice_index_max",
        [&](const Leaf& leaf) { return tick_index(leaf.slice().start() + leaf.slice().span(), tick_span); });

    constexpr std::string_view letters = "uvw";
    const RayGrid::strips_t& strips = leaves.front().strips();
    for (size_t index = 0; index < strips.size(); ++index) {
        const int plane = strips[index].layer - RayGrid::nbounds_layers;
        if (0 <= plane && plane < std::ssize(letters)) {
            const std::string stem = letters[plane] + std::string("_wire_index");
            add(stem + "_min", [&](const Leaf& leaf) { return leaf.strips()[index].bounds.first; });
            add(stem + "_max", [&](const Leaf& leaf) { return leaf.strips()[index].bounds.second; });
        }
    }
    return scalar;
}

/// The clouds are cut from large ones: thirteen arrays of its own for each blob would cost more than sampling
/// it.
void attach_scalars(std::span<const Leaf> leaves, double tick_span)
{
    while (!leaves.empty()) {
        const auto same_layers = [&](const Leaf& leaf) {
            return std::ranges::equal(leaf.strips(), leaves.front().strips(), {}, &RayGrid::Strip::layer,
                                      &RayGrid::Strip::layer);
        };
        const std::span alike(leaves.begin(), std::ranges::find_if_not(leaves, same_layers));
        const Dataset scalars = make_scaler_dataset(alike, tick_span);
        for (size_t row = 0; row < alike.size(); ++row) {
            alike[row].clouds["scalar"] = scalars.slice(row, 1);
        }
        leaves = leaves.subspan(alike.size());
    }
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

void attach_corners(std::span<const Leaf> leaves)
{
    const Dataset corners = make_corner_dataset(leaves);
    size_t row = 0;
    for (const Leaf& leaf : leaves) {
        const size_t count = leaf.blob->shape().corners().size();
        leaf.clouds["corner"] = corners.slice(row, count);
        row += count;
    }
}

void attach_samples(std::span<Leaf> leaves, IBlobSampler& sampler)
{
    int blob_index = 0;
    for (Leaf& leaf : leaves) {
        const Dataset& points = leaf.clouds["3d"] = sampler.sample_blob(leaf.blob, blob_index++);
        leaf.center = calc_blob_center(points);
        leaf.npoints = static_cast<int>(points.size_major());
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

void PointTreeBuilding::configure(const Configuration& cfg)
{
    const int multiplicity = get(cfg, "multiplicity", static_cast<int>(m_multiplicity));
    if (multiplicity != 1 && multiplicity != 2) {
        raise<ValueError>("multiplicity must be 1 or 2");
    }
    m_multiplicity = multiplicity;
    m_tags = get<std::vector<std::string>>(cfg, "tags");
    m_tags.resize(m_multiplicity);
    m_datapath = get(cfg, "datapath", m_datapath);

    read_samplers(cfg, m_samplers, *log);
    if (!m_samplers.contains("3d")) {
        raise<ValueError>("m_samplers must have \"3d\" sampler");
    }
}

std::vector<std::string> PointTreeBuilding::input_types() const
{
    return port_types<ICluster>(m_multiplicity);
}

std::unique_ptr<node_t> PointTreeBuilding::sample_live(const ICluster::pointer& icluster) const
{
    auto root = std::make_unique<node_t>();
    std::vector<Leaf> leaves = grow_tree(*root, *icluster, *log, m_count);
    attach_samples(leaves, *m_samplers.at("3d"));
    attach_scalars(leaves, m_tick);
    log->debug("sampled {} live blobs to tree with {} children", leaves.size(), root->nchildren());
    return root;
}

std::unique_ptr<node_t> PointTreeBuilding::sample_dead(const ICluster::pointer& icluster) const
{
    auto root = std::make_unique<node_t>();
    const std::vector<Leaf> leaves = grow_tree(*root, *icluster, *log, m_count);
    attach_scalars(leaves, m_tick);
    attach_corners(leaves);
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
    ITensor::vector tensors;
    append_tensors(tensors, *sample_live(invec[0]), datapath, "live");
    if (m_multiplicity == 2) {
        if (invec[1]->ident() != ident) {
            raise<ValueError>("ident mismatch between live and dead clusters");
        }
        append_tensors(tensors, *sample_dead(invec[1]), datapath, "dead");
    }

    log->debug("Total outtens {} tensors", tensors.size());
    out = Aux::TensorDM::as_tensorset(tensors, ident, Json::objectValue);
    ++m_count;
    return true;
}

} // namespace Ostrel::Img
