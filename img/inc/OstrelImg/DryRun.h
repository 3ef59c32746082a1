#pragma once

#include "OstrelAux/SimpleCluster.h"

namespace Ostrel::Img {

/// What a cluster filter with the key "dryrun" hands on, under its input's ident: the graph that it made, or
/// in a dry run a copy of the input's.
inline ICluster::pointer filter_output(const ICluster& in, cluster_graph_t&& made, bool dryrun)
{
    return dryrun ? std::make_shared<Aux::SimpleCluster>(in.graph(), in.ident())
                  : std::make_shared<Aux::SimpleCluster>(std::move(made), in.ident());
}

} // namespace Ostrel::Img
