#pragma once

#include "OstrelHost/GraphDescription.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Ostrel::Host {

/// Makes the components of this program, of libOstrelImg and of the given libraries available by type name.
void load_plugins(const std::vector<std::string>& files = {});

struct NodeStats {
    std::string id;
    size_t calls = 0;
    /// With the time taken to free its inputs.
    double seconds = 0;
};

/// Connected nodes, driven on one thread. Every fault is thrown as a `Failure`.
class Graph {
public:
    /// Told of each frame that a source gives.
    using progress_t = std::function<void(const std::string& source, int frame_ident)>;

    /// Creates and names all components, configures each after those that its configuration names, connects
    /// the nodes and checks the result. A node other than a source that no edge leads to or from is left out,
    /// with a warning; a graph without nodes is refused. Where the tilings cover some faces of an anode, each
    /// face that they miss is warned of.
    explicit Graph(const GraphDescription& description);
    ~Graph();

    /// Runs until every source has given its null and all data has been taken. Of the nodes that have their
    /// inputs, the one furthest downstream goes first, so that data is released as early as it can be.
    /// Returns what each node took, from upstream to downstream.
    ///
    /// If a source fails, or a node that takes frames, all sources are ended and the frames before, if any,
    /// are finished; only then is the failure thrown.
    std::vector<NodeStats> run(const progress_t& progress = {});

private:
    class Node;

    void connect(const GraphDescription::Edge& edge);
    Node& node_named(const std::string& id);
    void sort_downstream();
    Node* next_to_run();
    bool has_earlier_data(const Node& failed) const;
    void finish_earlier_frames();

    std::vector<std::unique_ptr<Node>> m_nodes;
};

} // namespace Ostrel::Host
