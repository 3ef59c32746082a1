#pragma once

#include "OstrelIface/ICluster.h"
#include "OstrelUtil/Logging.h"

#include <string_view>

namespace Ostrel::Img {

/// Logs a graph's size and charge as one debug line, in which `blob_label` names the number of blobs. Costs
/// nothing while that level is off.
void dump_cg(const cluster_graph_t& graph, const Log::logptr_t& log, std::string_view blob_label = "$blob");

/// The number of groups of linked blobs, as an argument for `Log::lazy`.
int count_blob_groups(const cluster_graph_t& graph);

} // namespace Ostrel::Img
