#include "OstrelImg/BlobClustering.h"

#include "OstrelAux/SimpleCluster.h"
#include "OstrelImg/GeomClusteringUtil.h"
#include "OstrelUtil/NamedFactory.h"

#include <algorithm>

OSTREL_FACTORY(BlobClustering, Ostrel::Img::BlobClustering, Ostrel::INamed, Ostrel::IClustering,
               Ostrel::IConfigurable)

namespace Ostrel::Img {

namespace {

int frame_ident(const IBlobSet& set)
{
    const ISlice::pointer slice = set.slice();
    if (!slice || !slice->frame()) {
        raise<ValueError>("blob set %d has no %s: only the blob sets of a frame's slices can be clustered",
                          set.ident(), slice ? "frame" : "slice");
    }
    return slice->frame()->ident();
}

void add_channels(cluster_indexed_graph_t& grind, const ISlice& slice)
{
    for (const auto& [channel, value] : slice.activity()) {
        if (const cluster_node_t node = channel; !grind.has(node)) {
            for (const IWire::pointer& wire : channel->wires()) {
                grind.edge(node, wire);
            }
        }
    }
}

void add_wires(cluster_indexed_graph_t& grind, const IBlob::pointer& blob)
{
    const cluster_vertex_t vertex = grind.vertex(blob);
    for (const RayGrid::Strip& strip : blob->shape().strips()) {
        if (strip.layer < RayGrid::nbounds_layers) {
            continue;
        }
        const IWire::vector& wires =
            blob->face()->planes().at(strip.layer - RayGrid::nbounds_layers)->wires();
        const int end = std::min(strip.bounds.second, static_cast<int>(wires.size()));
        for (int index = std::max(0, strip.bounds.first); index < end; ++index) {
            boost::add_edge(vertex, grind.vertex(wires[index]), grind.graph());
        }
    }
}

void add_blobs(cluster_indexed_graph_t& grind, const IBlobSet& set)
{
    for (const IBlob::pointer& blob : set.blobs()) {
        if (!blob->face() || !blob->slice()) {
            raise<ValueError>("blob %d needs a face and a slice to be clustered", blob->ident());
        }
        const cluster_node_t slice = blob->slice();
        if (!grind.has(slice)) {
            add_channels(grind, *blob->slice());
        }
        grind.edge(slice, blob);
        add_wires(grind, blob);
    }
}

} // namespace

BlobClustering::BlobClustering() : Aux::Logger("BlobClustering", "img") {}

void BlobClustering::configure(const Configuration& cfg)
{
    m_policy = get(cfg, "policy", m_policy);
    check_clustering_policy(m_policy);
}

Configuration BlobClustering::default_configuration() const
{
    Configuration cfg;
    cfg["policy"] = m_policy;
    return cfg;
}

int BlobClustering::cur_ident() const
{
    return m_cache.empty() ? 0 : frame_ident(*m_cache.front());
}

bool BlobClustering::new_frame(const input_pointer& newbs) const
{
    // Read even for the first set, so that none without a frame gets into the cache.
    const int ident = frame_ident(*newbs);
    return !m_cache.empty() && ident != cur_ident();
}

void BlobClustering::flush(output_queue& out)
{
    std::ranges::stable_sort(m_cache, {}, [](const IBlobSet::pointer& set) { return set->slice()->start(); });

    cluster_indexed_graph_t grind;
    for (auto set = m_cache.cbegin(); set != m_cache.cend(); ++set) {
        add_blobs(grind, **set);
        geom_clustering(grind, set, m_cache.cend(), m_policy);
    }
    out.push_back(std::make_shared<Aux::SimpleCluster>(std::move(grind.graph()), cur_ident()));
    m_cache.clear();
}

bool BlobClustering::operator()(const input_pointer& in, output_queue& out)
{
    if (in) {
        if (new_frame(in)) {
            flush(out);
        }
        m_cache.push_back(in);
    } else {
        flush(out);
        log->debug("flush {} clusters + EOS on EOS at call={}", out.size(), m_count);
        for (const ICluster::pointer& cluster : out) {
            if (cluster) {
                log->debug("call={} cluster={} nvertices={} nedges={}", m_count, cluster->ident(),
                           boost::num_vertices(cluster->graph()), boost::num_edges(cluster->graph()));
            }
        }
        out.push_back(nullptr);
    }
    ++m_count;
    return true;
}

} // namespace Ostrel::Img
