#pragma once

#include "OstrelHost/Graph.h"
#include "OstrelIface/IFrame.h"
#include "OstrelIface/ITensorSet.h"

#include <functional>

namespace Ostrel::Bench {

/// The example's imaging chain between a source and a sink that are plain functions. Components live as long
/// as the process, so a process can have only one.
class Chain {
public:
    /// Gives a null after the last frame.
    using source_t = std::function<IFrame::pointer()>;
    using sink_t = std::function<void(const ITensorSet::pointer&)>;

    /// `overlay` is a further graph file's content.
    explicit Chain(const std::string& imaging_file, const Configuration& overlay = Json::objectValue);

    /// Runs one stream, and returns what each node between the source and the sink took for it.
    std::vector<Host::NodeStats> run(const source_t& source, const sink_t& sink);

    /// The live blobs that the last run tiled, ghosts included.
    size_t nblobs() const;

private:
    Host::Graph m_graph;
};

} // namespace Ostrel::Bench
