/*
 * Turns the example's graph into a function from frames to tensor sets by adding a source, a
 * counter and a sink of its own. The constructor joins the descriptions and the three extra nodes
 * into one graph. Each run() then finds those nodes in the factory, hands them the caller's
 * functions, and starts the graph. The count stays in its node, where nblobs() reads it until the
 * next run.
 */
#include "OstrelBench/Chain.h"

#include "OstrelAux/ClusterHelpers.h"
#include "OstrelIface/IFrameSource.h"
#include "OstrelIface/ITensorSetSink.h"
#include "OstrelUtil/NamedFactory.h"

#include <algorithm>
#include <array>

namespace Ostrel::Bench {

namespace {

// The names under which the nodes are registered at the end of the file. They also tell run()
// which statistics to leave out.
constexpr std::array own_nodes = {"ChainSource", "ChainCounter", "ChainSink"};

struct ChainSource : IFrameSource {
    bool operator()(IFrame::pointer& out) override
    {
        out = next();
        return true;
    }

    Chain::source_t next;
};

struct ChainSink : ITensorSetSink {
    bool operator()(const ITensorSet::pointer& in) override
    {
        if (in) {
            take(in);
        }
        return true;
    }

    Chain::sink_t take;
};

struct ChainCounter : ISinkNode<ICluster> {
    bool operator()(const ICluster::pointer& in) override
    {
        // A null cluster adds nothing.
        nblobs += in ? Aux::summarize(in->graph()).nblobs : 0;
        return true;
    }

    size_t nblobs = 0;
};

Host::GraphDescription describe(const std::string& imaging_file, const Configuration& overlay)
{
    Host::load_plugins();
    Host::GraphDescription description;
    description.read(OSTREL_EXAMPLES_DIR "/detector.json");
    description.read(imaging_file);
    description.add(overlay, "the overlay");
    for (const char* id : own_nodes) {
        description.components.push_back({id, {{__FILE__}}});
    }
    // The ends that are not the chain's own are fixed ids, so an imaging file given in place of
    // the example's needs nodes with these names.
    description.edges.push_back({{"BlobClustering:live", 0}, {"ChainCounter", 0}, __FILE__});
    description.edges.push_back({{"ChainSource", 0}, {"CMMModifier", 0}, __FILE__});
    description.edges.push_back({{"MultiAlgBlobClustering", 0}, {"ChainSink", 0}, __FILE__});
    return description;
}

} // namespace

Chain::Chain(const std::string& imaging_file, const Configuration& overlay)
    : m_graph(describe(imaging_file, overlay))
{
}

std::vector<Host::NodeStats> Chain::run(const source_t& source, const sink_t& sink)
{
    // Set anew for each run, because the nodes outlive it and would otherwise call the functions
    // of the run before.
    Factory::lookup<ChainSource>("ChainSource")->next = source;
    Factory::lookup<ChainSink>("ChainSink")->take = sink;
    Factory::lookup<ChainCounter>("ChainCounter")->nblobs = 0;
    std::vector<Host::NodeStats> nodes = m_graph.run();
    std::erase_if(nodes,
                  [](const Host::NodeStats& node) { return std::ranges::count(own_nodes, node.id) > 0; });
    return nodes;
}

size_t Chain::nblobs() const
{
    return Factory::lookup<ChainCounter>("ChainCounter")->nblobs;
}

} // namespace Ostrel::Bench

OSTREL_FACTORY(ChainSource, Ostrel::Bench::ChainSource, Ostrel::IFrameSource)
OSTREL_FACTORY(ChainCounter, Ostrel::Bench::ChainCounter, Ostrel::INode)
OSTREL_FACTORY(ChainSink, Ostrel::Bench::ChainSink, Ostrel::ITensorSetSink)
