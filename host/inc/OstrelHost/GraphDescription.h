#pragma once

#include "OstrelUtil/Configuration.h"

#include <string>
#include <vector>

namespace Ostrel::Host {

/// The components and edges that some graph files list:
///
///     {"components": [{"id": "GridTiling:uvw", "config": {"anode": "AnodePlane"}}],
///      "edges": [{"from": "MaskSlices:uvw", "from_port": 0, "to": "GridTiling:uvw", "to_port": 0}]}
struct GraphDescription {
    /// What one file says of a component.
    struct Entry {
        std::string file;
        Configuration config = {};
    };

    struct Component {
        /// "type:name", or just "type" for the empty name.
        std::string id;
        /// One for each file that names it. A later one's keys replace an earlier one's.
        std::vector<Entry> entries;
    };

    struct Port {
        std::string id;
        size_t port;
    };

    struct Edge {
        Port from;
        Port to;
        std::string file;
    };

    /// Appends a file's lists. A component that an earlier file named keeps its place. Throws `Failure` for a
    /// file that can't be read or is malformed.
    void read(const std::string& file);

    /// As `read`, for the content of a file.
    void add(const Configuration& document, const std::string& file);

    std::vector<Component> components;
    std::vector<Edge> edges;
    /// Each file added, in order, also one that lists nothing.
    std::vector<std::string> files;
};

} // namespace Ostrel::Host
