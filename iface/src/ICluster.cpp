/*
 * Answers for a cluster node with the ident of the object it holds, and lists a graph's vertices
 * of one kind in vertex order.
 */
#include "OstrelIface/ICluster.h"

namespace Ostrel {

int cluster_node_t::ident() const
{
    const auto ident_of = []<typename T>(const T& held) {
        // A bare `size_t` has no object to ask, so it gives 0; `if constexpr` keeps
        // `held->ident()` from being compiled for it.
        if constexpr (std::is_same_v<T, size_t>) {
            return 0;
        } else {
            return held->ident();
        }
    };
    return std::visit(ident_of, ptr);
}

std::vector<cluster_vertex_t> oftype(const cluster_graph_t& graph, char code)
{
    std::vector<cluster_vertex_t> found;
    for (const cluster_vertex_t vertex : GraphTools::mir(boost::vertices(graph))) {
        if (graph[vertex].code() == code) {
            found.push_back(vertex);
        }
    }
    return found;
}

} // namespace Ostrel
