/*
 * Reads one point graph from a tensor set, hands it to the configured visitors in turn and writes
 * it out as a new tensor set. A null input marks the end of the stream and gives a null output. An
 * input without a usable graph gives an empty set with the same ident, so the consumer still gets
 * an answer for that input.
 */
#include "OstrelImg/PointGraphProcessor.h"

#include "OstrelAux/SimpleTensorSet.h"
#include "OstrelAux/TensorDM.h"
#include "OstrelUtil/NamedFactory.h"

#include <optional>

OSTREL_FACTORY(PointGraphProcessor, Ostrel::Img::PointGraphProcessor, Ostrel::INamed,
               Ostrel::ITensorSetFilter, Ostrel::IConfigurable)

namespace Ostrel::Img {

namespace {

/// None if the tensor's datatype stands for no graph. A dataset gives the nodes of one without edges.
std::optional<PointGraph> read_graph(const Aux::TensorDM::TensorIndex& index, const std::string& datapath,
                                     const std::string& datatype)
{
    if (datatype == "pcgraph") {
        return Aux::TensorDM::as_pointgraph(index, datapath);
    }
    if (datatype == "pcdataset") {
        return PointGraph(Aux::TensorDM::as_dataset(index, datapath, false));
    }
    return std::nullopt;
}

} // namespace

PointGraphProcessor::PointGraphProcessor() : Aux::Logger("PointGraphProcessor", "img") {}

Configuration PointGraphProcessor::default_configuration() const
{
    Configuration cfg;
    cfg["inpath"] = m_inpath;
    cfg["outpath"] = m_outpath;
    cfg["visitors"] = Json::arrayValue;
    return cfg;
}

void PointGraphProcessor::configure(const Configuration& cfg)
{
    m_inpath = get(cfg, "inpath", m_inpath);
    m_outpath = get(cfg, "outpath", m_outpath);
    // Without this a second call would add its visitors to those of the first. The two paths
    // differ: a key left out keeps its present value.
    m_visitors.clear();
    for (const std::string& tn : get<std::vector<std::string>>(cfg, "visitors")) {
        m_visitors.push_back(Factory::lookup_tn<IPointGraphVisitor>(tn));
    }
}

bool PointGraphProcessor::operator()(const input_pointer& in, output_pointer& out)
{
    out = nullptr;
    if (!in) {
        // The count advances inside the arguments of the log call, which are evaluated even if the
        // message is filtered out. Each return path here has its own increment, so removing a log
        // line would also stop the count.
        log->debug("EOS at call {}", m_count++);
        return true;
    }

    const Aux::TensorDM::TensorIndex index(in->tensors());
    const ITensor::pointer found = index.get(m_inpath, "pcgraph");
    if (!found) {
        out = std::make_shared<Aux::SimpleTensorSet>(in->ident());
        log->warn("no tensor at path {} at call={}", m_inpath, m_count++);
        return true;
    }

    // The graph is read from the datapath in the metadata of the tensor found, not from m_inpath.
    const Configuration metadata = found->metadata();
    const auto datapath = get<std::string>(metadata, "datapath");
    std::optional<PointGraph> graph = read_graph(index, datapath, get<std::string>(metadata, "datatype"));
    if (!graph) {
        out = std::make_shared<Aux::SimpleTensorSet>(in->ident());
        log->warn("no pcgraph at datapath \"{}\" at call={}", datapath, m_count++);
        return true;
    }
    // The visitors run in their configured order on one graph object, the same one that is turned
    // into tensors below.
    for (const IPointGraphVisitor::pointer& visitor : m_visitors) {
        visitor->visit(*graph);
    }

    const std::string outpath = String::with_ident(m_outpath, in->ident());
    out =
        Aux::TensorDM::as_tensorset(Aux::TensorDM::as_tensors(*graph, outpath), in->ident(), in->metadata());
    log->debug("processed point graph at call={}", m_count++);
    return true;
}

} // namespace Ostrel::Img
