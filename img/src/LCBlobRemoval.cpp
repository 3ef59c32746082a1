/*
 * Drops blobs of low value from a cluster graph: the call operator runs a test on the vertices
 * through filter_graph and wraps the result in a new cluster with the input's ident. The input is
 * left unchanged, and a null input, the end of the stream, gives a null output and true.
 */
#include "OstrelImg/LCBlobRemoval.h"

#include "OstrelAux/ClusterHelpers.h"
#include "OstrelAux/SimpleCluster.h"
#include "OstrelImg/GraphLog.h"
#include "OstrelUtil/NamedFactory.h"

OSTREL_FACTORY(LCBlobRemoval, Ostrel::Img::LCBlobRemoval, Ostrel::INamed, Ostrel::IClusterFilter,
               Ostrel::IConfigurable)

namespace Ostrel::Img {

LCBlobRemoval::LCBlobRemoval() : Aux::Logger("LCBlobRemoval", "img") {}

void LCBlobRemoval::configure(const Configuration& cfg)
{
    m_blob_thresh = {get(cfg, "blob_value_threshold", m_blob_thresh.value()),
                     get(cfg, "blob_error_threshold", m_blob_thresh.uncertainty())};
}

Configuration LCBlobRemoval::default_configuration() const
{
    Configuration cfg;
    cfg["blob_value_threshold"] = m_blob_thresh.value();
    cfg["blob_error_threshold"] = m_blob_thresh.uncertainty();
    return cfg;
}

bool LCBlobRemoval::operator()(const input_pointer& in, output_pointer& out)
{
    out = nullptr;
    if (!in) {
        log->debug("EOS");
        return true;
    }
    const cluster_graph_t& in_graph = in->graph();
    dump_cg(in_graph, log);

    const auto stays = [&](cluster_vertex_t vertex) {
        const cluster_node_t& node = in_graph[vertex];
        // The blob is asked for only on 'b' nodes; others stay. The comparison is strict: with a
        // threshold of 300, a blob of 299 goes and one of 300 stays.
        return !(node.code() == 'b' && node.blob()->value() < m_blob_thresh.value());
    };
    out = std::make_shared<Aux::SimpleCluster>(Aux::filter_graph(in_graph, stays), in->ident());
    dump_cg(out->graph(), log);
    return true;
}

} // namespace Ostrel::Img
