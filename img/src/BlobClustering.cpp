/*
 * Gathers the blob sets of one frame and turns them into one cluster graph of slices, blobs, wires
 * and channels. `operator()` caches sets until one with another frame ident or a null arrives, and
 * `flush` then works through the cache in time order. For each set, `BlobAdder` enters the blobs
 * with what they touch, and `geom_clustering` links them to later sets under the policy. The last
 * frame's cluster comes out only with the null that ends the stream.
 */
#include "OstrelImg/BlobClustering.h"

#include "OstrelAux/SimpleCluster.h"
#include "OstrelImg/GeomClusteringUtil.h"
#include "OstrelUtil/NamedFactory.h"

#include <algorithm>
#include <tuple>
#include <unordered_map>
#include <unordered_set>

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

/// The slices and blobs, and a guess at the wires and channels.
size_t expected_vertices(const IBlobSet::vector& sets)
{
    // Two sets of 3 and 5 blobs count as (1 + 3) + (1 + 5) = 10, which gives 20. The result only
    // reserves space, so a poor guess costs time and not correctness.
    size_t count = 0;
    for (const IBlobSet::pointer& set : sets) {
        count += 1 + set->blobs().size();
    }
    return 2 * count;
}

/// Adds blobs to a graph, with their slices, wires and channels.
class BlobAdder {
public:
    explicit BlobAdder(cluster_indexed_graph_t& grind) : m_grind(grind) {}

    void add_blobs(const IBlobSet& set)
    {
        for (const IBlob::pointer& blob : set.blobs()) {
            if (!blob->face() || !blob->slice()) {
                raise<ValueError>("blob %d needs a face and a slice to be clustered", blob->ident());
            }
            const cluster_node_t slice = blob->slice();
            // The slice gets its vertex from the edge made below, so its channels are entered just
            // with its first blob.
            if (!m_grind.has(slice)) {
                add_channels(*blob->slice());
            }
            add_wires(*blob, boost::target(m_grind.edge(slice, blob), m_grind.graph()));
        }
    }

private:
    /// In the order of their wires, so that neither the channels' idents nor the order of the frame's traces
    /// reach the graph.
    void add_channels(const ISlice& slice)
    {
        m_new_channels.clear();
        for (const auto& [channel, value] : slice.activity()) {
            // A channel that is active in several slices is entered only once. Those without wires
            // are left out, since `first_wire_place` takes the front wire unchecked.
            if (m_channels.insert(channel.get()).second && !channel->wires().empty()) {
                m_new_channels.push_back(channel);
            }
        }
        std::ranges::sort(m_new_channels, {}, first_wire_place);
        for (const IChannel::pointer& channel : m_new_channels) {
            for (const IWire::pointer& wire : channel->wires()) {
                m_grind.edge(channel, wire);
            }
        }
    }

    /// Face, plane and position in the plane.
    static std::tuple<int, int, int> first_wire_place(const IChannel::pointer& channel)
    {
        const IWire& wire = *channel->wires().front();
        return {wire.planeid().face(), wire.planeid().index(), wire.index()};
    }

    void add_wires(const IBlob& blob, cluster_vertex_t vertex)
    {
        m_found.clear();
        for (const RayGrid::Strip& strip : blob.shape().strips()) {
            // The lowest layers bound the blob as a whole and have no wire plane; plane 0 belongs
            // to layer `nbounds_layers`.
            if (strip.layer < RayGrid::nbounds_layers) {
                continue;
            }
            const IWirePlane* plane = blob.face()->planes().at(strip.layer - RayGrid::nbounds_layers).get();
            auto& wires = m_wires.try_emplace(plane, m_grind, plane->wires()).first->second;
            // A strip's bounds are half-open and may reach past the plane. With 5 wires, the
            // bounds (3, 8) give the wires 3 and 4, and (-2, 2) give 0 and 1.
            const int end = std::min(strip.bounds.second, static_cast<int>(wires.size()));
            for (int index = std::max(0, strip.bounds.first); index < end; ++index) {
                m_found.push_back(wires[index]);
            }
        }

        cluster_graph_t& graph = m_grind.graph();
        // About as many links to later blobs will follow as there are to earlier ones.
        graph.out_edge_list(vertex).reserve(2 * boost::out_degree(vertex, graph) + m_found.size());
        for (const cluster_vertex_t wire : m_found) {
            boost::add_edge(vertex, wire, graph);
        }
    }

    cluster_indexed_graph_t& m_grind;

    // The graph's own index has every blob in it too, which makes it several times slower to ask.
    std::unordered_set<const IChannel*> m_channels;
    IChannel::vector m_new_channels;
    std::unordered_map<const IWirePlane*, ListedVertices<cluster_node_t, IWire::pointer>> m_wires;

    std::vector<cluster_vertex_t> m_found;
};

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
    // Only idents are compared, so consecutive frames with the same ident end up in one cluster.
    return !m_cache.empty() && ident != cur_ident();
}

void BlobClustering::flush(output_queue& out)
{
    // `geom_clustering` gets the range from a set to the end of the cache, so this order decides
    // which sets count as later. Sets with the same start keep their order of arrival.
    std::ranges::stable_sort(m_cache, {}, [](const IBlobSet::pointer& set) { return set->slice()->start(); });

    cluster_indexed_graph_t grind;
    grind.reserve(expected_vertices(m_cache));
    BlobAdder adder(grind);
    for (auto set = m_cache.cbegin(); set != m_cache.cend(); ++set) {
        adder.add_blobs(**set);
        geom_clustering(grind, set, m_cache.cend(), m_policy);
    }
    // The ident is read from the front of the cache, so the cache must not be cleared before this.
    // An empty cache gives a graph without vertices and the ident 0.
    out.push_back(std::make_shared<Aux::SimpleCluster>(std::move(grind.graph()), cur_ident()));
    m_cache.clear();
}

bool BlobClustering::operator()(const input_pointer& in, output_queue& out)
{
    if (in) {
        // The old frame has to be flushed before the new set is cached, or that set would join the
        // old cluster.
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
