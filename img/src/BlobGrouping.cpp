/*
 * Rebuilds the measures of a cluster graph: the output is a copy without the old 'm' vertices, in
 * which connected blobs and channels get new ones. For one slice after another, Grouper joins
 * blobs and channels that meet through a wire, separately in each of three planes, and
 * add_measures then turns each group into a measure vertex with edges to its members. Grouper is
 * built once, before measures are added, and keeps tables indexed by vertex, so the graph may only
 * grow by appended vertices while it is in use.
 */
#include "OstrelImg/BlobGrouping.h"

#include "OstrelAux/ClusterHelpers.h"
#include "OstrelAux/SimpleCluster.h"
#include "OstrelAux/SimpleMeasure.h"
#include "OstrelAux/SliceTools.h"
#include "OstrelUtil/NamedFactory.h"

#include <array>
#include <map>

OSTREL_FACTORY(BlobGrouping, Ostrel::Img::BlobGrouping, Ostrel::INamed, Ostrel::IClusterFilter,
               Ostrel::IConfigurable)

namespace Ostrel::Img {

namespace {

constexpr int nplanes = 3;

/// The blobs of one slice and their channels in one plane, in the order met.
struct PlaneGroups {
    // A member's index here is also its element number in `sets`, which is why both grow together
    // in `add`.
    std::vector<cluster_vertex_t> members;
    /// Of positions in `members`.
    DisjointSets sets;

    size_t add(cluster_vertex_t vertex)
    {
        members.push_back(vertex);
        return sets.add();
    }
};

/// Groups the blobs and channels of one slice after another.
class Grouper {
public:
    /// Looks up each wire's channels once, since its other neighbours are the blobs of the whole frame.
    explicit Grouper(const cluster_graph_t& graph) : m_graph(graph), m_channels(boost::num_vertices(graph))
    {
        for (const cluster_vertex_t vertex : oftype(graph, 'c')) {
            const IChannel& channel = *graph[vertex].channel();
            const int plane = channel.planeid().index();
            // Channel vertices with the same plane and ident get the same record. The pointer
            // stays valid while more records are inserted, because a std::map doesn't move its
            // elements.
            LastSeen* seen = &m_last_seen[{plane, channel.ident()}];
            for (const cluster_vertex_t wire : neighbors_oftype<IWire::pointer>(graph, vertex)) {
                m_channels[wire].push_back({vertex, plane, seen});
            }
        }
    }

    // Suppose blob A touches channels 5 and 6 of plane 0, and blob B touches channel 6. Their
    // positions become A 0, channel 5 1, channel 6 2 and B 3; the joins 0-1, 0-2 and 3-2 leave one
    // group. Calling this twice in a row for one slice would reuse positions from the first
    // result, so each slice must be passed once.
    std::array<PlaneGroups, nplanes> operator()(cluster_vertex_t slice)
    {
        std::array<PlaneGroups, nplanes> planes;
        for (const cluster_vertex_t blob : neighbors_oftype<IBlob::pointer>(m_graph, slice)) {
            std::array<size_t, nplanes> positions;
            // A blob enters every plane before its wires are looked at, so one without wires in
            // some plane still forms a group of its own there.
            for (int plane = 0; plane < nplanes; ++plane) {
                positions[plane] = planes[plane].add(blob);
            }
            for (const cluster_vertex_t neighbor : neighbors(m_graph, blob)) {
                if (m_graph[neighbor].code() != 'w') {
                    continue;
                }
                for (const Channel& channel : m_channels[neighbor]) {
                    // The plane indexes two arrays below, so it has to be checked first. A channel
                    // that no blob of a slice reaches is never checked.
                    check_plane(channel);
                    PlaneGroups& groups = planes[channel.plane];
                    // A record left from another slice means that the channel is new to this one.
                    // Comparing slices saves resetting all the records between calls.
                    if (channel.seen->slice != slice) {
                        *channel.seen = {slice, groups.add(channel.vertex)};
                    }
                    groups.sets.join(positions[channel.plane], channel.seen->position);
                }
            }
        }
        return planes;
    }

private:
    /// The latest slice whose groups a channel has joined, and its position among their members.
    struct LastSeen {
        // The null vertex matches no real slice, so a channel's first encounter always adds it.
        cluster_vertex_t slice = cluster_graph_t::null_vertex();
        size_t position = 0;
    };

    struct Channel {
        cluster_vertex_t vertex;
        int plane;
        LastSeen* seen;
    };

    void check_plane(const Channel& channel) const
    {
        if (channel.plane < 0 || channel.plane >= nplanes) {
            raise<ValueError>("channel %d has the plane index %d: it must be 0, 1 or 2",
                              m_graph[channel.vertex].ident(), channel.plane);
        }
    }

    // Refers to the graph that add_measures extends between calls, so it must outlive the Grouper.
    const cluster_graph_t& m_graph;
    /// By vertex; only wires have any.
    std::vector<std::vector<Channel>> m_channels;
    /// By plane and ident: channels that agree in both count as one.
    std::map<std::pair<int, int>, LastSeen> m_last_seen;
};

/// Adds a measure for each group, with idents from `first_ident`, and returns how many.
int add_measures(cluster_graph_t& graph, const PlaneGroups& plane, const ISlice::map_t& activity,
                 int first_ident)
{
    const Components groups = plane.sets.components();
    // Must be read before the loop adds vertices: group g then sits at first_vertex + g.
    const cluster_vertex_t first_vertex = boost::num_vertices(graph);
    std::vector<std::shared_ptr<Aux::SimpleMeasure>> measures(groups.count);
    for (int group = 0; group < groups.count; ++group) {
        // The graph gets the measures while they are still empty; the second loop fills them
        // through these shared pointers.
        measures[group] = std::make_shared<Aux::SimpleMeasure>(first_ident + group);
        boost::add_vertex(measures[group], graph);
    }

    for (size_t position = 0; position < plane.members.size(); ++position) {
        const cluster_vertex_t member = plane.members[position];
        const int group = groups.number[position];
        boost::add_edge(member, first_vertex + group, graph);
        // Blobs only get an edge; the signal is the sum over the group's channels. A channel joins
        // a slice's groups once, so its activity isn't counted again for each blob that it
        // touches.
        if (graph[member].code() == 'c') {
            const IChannel::pointer& channel = graph[member].channel();
            measures[group]->sig += Aux::activity_of(activity, channel->ident());
            measures[group]->wpid = channel->planeid();
        }
    }
    return groups.count;
}

// Idents run on over planes and slices: if the planes of the first slice have 2, 1 and 3 groups,
// they take 0-1, 2 and 3-5, and the next slice starts at 6.
void add_all_measures(cluster_graph_t& graph)
{
    Grouper group_slice(graph);
    int tot_meas = 0;
    for (const cluster_vertex_t slice : oftype(graph, 's')) {
        const ISlice::map_t& activity = graph[slice].slice()->activity();
        for (const PlaneGroups& plane : group_slice(slice)) {
            tot_meas += add_measures(graph, plane, activity, tot_meas);
        }
    }
}

} // namespace

BlobGrouping::BlobGrouping() : Aux::Logger("BlobGrouping", "img") {}

// A null input marks the end of the stream: it yields a null output, still counts as a call and
// returns true.
bool BlobGrouping::operator()(const input_pointer& in, output_pointer& out)
{
    out = nullptr;
    if (!in) {
        log->debug("EOS");
        ++m_count;
        return true;
    }
    const cluster_graph_t& in_graph = in->graph();
    // Filtering makes a new graph, so the input cluster keeps its own measures, and the new idents
    // can start at 0 without meeting old ones.
    cluster_graph_t graph =
        Aux::filter_graph(in_graph, [&](cluster_vertex_t vertex) { return in_graph[vertex].code() != 'm'; });
    add_all_measures(graph);

    log->debug("call={} cluster={} nvertices={} nedges={}", m_count, in->ident(), boost::num_vertices(graph),
               boost::num_edges(graph));
    out = std::make_shared<Aux::SimpleCluster>(std::move(graph), in->ident());
    ++m_count;
    return true;
}

} // namespace Ostrel::Img
