#include "OstrelBench/Chain.h"

#include "OstrelIface/IFrameSource.h"
#include "OstrelIface/ITensorSetSink.h"
#include "OstrelUtil/NamedFactory.h"

namespace Ostrel::Bench {

namespace {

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

Host::GraphDescription describe(const std::string& imaging_file, const Configuration& overlay)
{
    Host::load_plugins();
    Host::GraphDescription description;
    description.read(OSTREL_EXAMPLES_DIR "/detector.json");
    description.read(imaging_file);
    description.add(overlay, "the overlay");
    description.components.push_back({"ChainSource", {{__FILE__}}});
    description.components.push_back({"ChainSink", {{__FILE__}}});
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
    Factory::lookup<ChainSource>("ChainSource")->next = source;
    Factory::lookup<ChainSink>("ChainSink")->take = sink;
    std::vector<Host::NodeStats> nodes = m_graph.run();
    std::erase_if(nodes, [](const Host::NodeStats& node) {
        return node.id == "ChainSource" || node.id == "ChainSink";
    });
    return nodes;
}

} // namespace Ostrel::Bench

OSTREL_FACTORY(ChainSource, Ostrel::Bench::ChainSource, Ostrel::IFrameSource)
OSTREL_FACTORY(ChainSink, Ostrel::Bench::ChainSink, Ostrel::ITensorSetSink)
