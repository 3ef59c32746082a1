/*
 * Merges the graphs of the input clusters into one new cluster with ident 0. The output stays null
 * if one of the inputs is null or the input vector is empty, and the call returns true in these
 * cases as well.
 */
#include "OstrelImg/DeadLiveMerging.h"

#include "OstrelAux/ClusterHelpers.h"
#include "OstrelAux/SimpleCluster.h"
#include "OstrelImg/Multiplicity.h"
#include "OstrelUtil/NamedFactory.h"

OSTREL_FACTORY(DeadLiveMerging, Ostrel::Img::DeadLiveMerging, Ostrel::INamed, Ostrel::IClusterFanin,
               Ostrel::IConfigurable)

namespace Ostrel::Img {

DeadLiveMerging::DeadLiveMerging() : Aux::Logger("DeadLiveMerging", "img") {}

void DeadLiveMerging::check_configuration(const Configuration& cfg) const
{
    check_keys(cfg, key_kinds(default_configuration(), {{"multiplicity", Json::intValue}}));
}

void DeadLiveMerging::configure(const Configuration& cfg)
{
    m_multiplicity = read_multiplicity(cfg, m_multiplicity, "DeadLiveMerging multiplicity must be > 0");
}

bool DeadLiveMerging::operator()(const input_vector& in, output_pointer& out)
{
    out = nullptr;
    // Holds references, not copies: the graphs belong to the clusters in the input vector, which
    // outlives the merge.
    std::vector<std::reference_wrapper<const cluster_graph_t>> in_cgraphs;
    for (const ICluster::pointer& cluster : in) {
        if (!cluster) {
            // Clusters ahead of the null one are dropped with it.
            return true;
        }
        log->debug("Input: {}", Log::lazy(Aux::dumps, cluster->graph()));
        in_cgraphs.emplace_back(cluster->graph());
    }
    if (!in_cgraphs.empty()) {
        out = std::make_shared<Aux::SimpleCluster>(Aux::merge_graphs(in_cgraphs), 0);
        log->debug("Output: {}", Log::lazy(Aux::dumps, out->graph()));
    }
    return true;
}

} // namespace Ostrel::Img
