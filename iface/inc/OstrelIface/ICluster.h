#pragma once

#include "OstrelIface/IBlob.h"
#include "OstrelIface/IMeasure.h"
#include "OstrelUtil/IndexedGraph.h"

#include <string_view>
#include <variant>
#include <vector>

namespace Ostrel {

/// The value of a cluster graph's vertex. Nodes are equal when they hold the same object, whatever its ident.
struct cluster_node_t {
    using channel_t = IChannel::pointer;
    using wire_t = IWire::pointer;
    using blob_t = IBlob::pointer;
    using slice_t = ISlice::pointer;
    using meas_t = IMeasure::pointer;
    using ptr_t = std::variant<size_t, channel_t, wire_t, blob_t, slice_t, meas_t>;

    /// The kind letters of the five pointers, in their order.
    static constexpr std::string_view known_codes = "cwbsm";

    ptr_t ptr;

    cluster_node_t() = default;
    cluster_node_t(ptr_t value) : ptr(std::move(value)) {}

    template <typename T>
    cluster_node_t(std::shared_ptr<T> object) : ptr(std::move(object))
    {
    }

    /// The kind letter; '\0' for a plain number.
    char code() const { return ptr.index() == 0 ? '\0' : known_codes[ptr.index() - 1]; }

    /// The held object's ident; 0 for a plain number.
    int ident() const;

    /// Each throws `std::bad_variant_access` for a node of another kind.
    const channel_t& channel() const { return std::get<channel_t>(ptr); }
    const wire_t& wire() const { return std::get<wire_t>(ptr); }
    const blob_t& blob() const { return std::get<blob_t>(ptr); }
    const slice_t& slice() const { return std::get<slice_t>(ptr); }
    const meas_t& measure() const { return std::get<meas_t>(ptr); }

    bool operator==(const cluster_node_t&) const = default;
};

} // namespace Ostrel

template <>
struct std::hash<Ostrel::cluster_node_t> {
    size_t operator()(const Ostrel::cluster_node_t& node) const noexcept
    {
        return std::visit([]<typename T>(const T& held) { return std::hash<T>()(held); }, node.ptr);
    }
};

namespace Ostrel {

/// The channels, wires, blobs, slices and measures of one frame. Edges join channel and wire, blob and wire,
/// blob and slice, blobs of nearby slices, measure and blob, and measure and channel.
using cluster_graph_t = SortedGraph<cluster_node_t>;
using cluster_vertex_t = cluster_graph_t::vertex_descriptor;
using cluster_indexed_graph_t = IndexedGraph<cluster_node_t>;

class ICluster : public IData<ICluster> {
public:
    virtual int ident() const = 0;
    virtual const cluster_graph_t& graph() const = 0;
};

// All of these list in ascending vertex number. T is one of the pointer types of `cluster_node_t`.

/// The vertices of one kind letter.
std::vector<cluster_vertex_t> oftype(const cluster_graph_t& graph, char code);

template <typename T>
std::vector<T> oftype(const cluster_indexed_graph_t& indexed)
{
    std::vector<T> objects;
    for (const cluster_vertex_t vertex : GraphTools::mir(boost::vertices(indexed.graph()))) {
        if (const T* object = std::get_if<T>(&indexed.graph()[vertex].ptr)) {
            objects.push_back(*object);
        }
    }
    return objects;
}

/// A view into the graph, valid until the vertex gains or loses an edge.
inline auto neighbors(const cluster_graph_t& graph, cluster_vertex_t vertex)
{
    return GraphTools::mir(boost::adjacent_vertices(vertex, graph));
}

template <typename T>
std::vector<cluster_vertex_t> neighbors_oftype(const cluster_graph_t& graph, cluster_vertex_t vertex)
{
    std::vector<cluster_vertex_t> found;
    for (const cluster_vertex_t other : neighbors(graph, vertex)) {
        if (std::holds_alternative<T>(graph[other].ptr)) {
            found.push_back(other);
        }
    }
    return found;
}

template <typename T>
std::vector<T> neighbors_oftype(const cluster_indexed_graph_t& indexed, const cluster_node_t& node)
{
    std::vector<T> objects;
    for (const cluster_node_t& other : indexed.neighbors(node)) {
        if (const T* object = std::get_if<T>(&other.ptr)) {
            objects.push_back(*object);
        }
    }
    return objects;
}

} // namespace Ostrel
