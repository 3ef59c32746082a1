#pragma once

#include "OstrelUtil/PointTree.h"

#include <string>

/// The JSON files of the web event display vistel. Their coordinates are in cm, with six significant digits.
namespace Ostrel::Img {

/// Writes the "3d" points of a tree's clusters: an object with the arrays "x", "y", "z", "q" (always 1) and
/// "cluster_id" (the cluster's place among the root's children). A cloud without "x" is left out. Raises
/// `ValueError` if the file can't be written.
void dump_vistel(const PointCloud::Tree::node_t& root, const std::string& fn);

/// Writes the outlines of the dead blobs whose time starts at 0: an array of polygons of [y, z] points, or
/// null if there is none. If the file can't be written, says so on the standard output and returns.
void dumpe_deadarea(const PointCloud::Tree::node_t& root, const std::string& fn);

} // namespace Ostrel::Img
