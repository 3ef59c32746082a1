#pragma once

#include "OstrelAux/TensorDMcommon.h"
#include "OstrelUtil/PointGraph.h"
#include "OstrelUtil/PointTree.h"

#include <memory>
#include <string>

/// Point clouds, trees and graphs as tensors, and back.
///
/// The "datapath" and "datatype" of each tensor are all the metadata that is needed to read them. In a path,
/// the characters '/', '~' and '%' of a cloud's or an array's name are written "%2F", "%7E" and "%25".
///
/// The readers look their path up as `TensorIndex::get` does, and raise `ValueError` for tensors that
/// contradict each other.
namespace Ostrel::Aux::TensorDM {

/// A tree under the data path P, with its nodes in depth-first order, root first:
///
///     P              "i4", datatype "pctree": each node's parent as a position in that order, or -1
///     P/CLOUD        "i4": each node's number of rows in the cloud of that name; -1 where it has none
///     P/CLOUD/ARRAY  that array of all nodes, end to end
///
/// Where the clouds of one name differ in their arrays, each set of arrays is a layout of its own. They are
/// numbered from 0 as they are met, that without any array last, and P/CLOUD/ARRAY holds only layout 0:
///
///     P/CLOUD/~layout   "i4": the number of each node's layout; -1 where it has no such cloud
///     P/CLOUD/~K/ARRAY  that array of all nodes of layout K > 0, end to end
ITensor::vector as_tensors(const PointCloud::Tree::node_t& root, const std::string& datapath);

/// Null if there is no such tree. Raises `ValueError` for one of more than 1000 levels.
std::unique_ptr<PointCloud::Tree::node_t> as_pctree(const ITensor::vector& tensors,
                                                    const std::string& datapath);
/// A null list counts as empty.
std::unique_ptr<PointCloud::Tree::node_t> as_pctree(const ITensor::shared_vector& tensors,
                                                    const std::string& datapath);

/// A dataset under the data path P:
///
///     P        without elements, datatype "pcdataset"
///     P/ARRAY  that array
ITensor::vector as_tensors(const PointCloud::Dataset& dataset, const std::string& datapath);

/// If there is no such dataset, gives an empty one with `missing_ok` and raises `ValueError` without.
PointCloud::Dataset as_dataset(const TensorIndex& index, const std::string& datapath,
                               bool missing_ok = false);

/// A graph under the data path P:
///
///     P                 without elements, datatype "pcgraph"
///     P/nodes, P/edges  its two datasets
ITensor::vector as_tensors(const PointGraph& graph, const std::string& datapath);

/// Raises `ValueError` if there is no such graph.
PointGraph as_pointgraph(const TensorIndex& index, const std::string& datapath);

} // namespace Ostrel::Aux::TensorDM
