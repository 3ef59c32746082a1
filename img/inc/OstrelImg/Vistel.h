#pragma once

#include "OstrelUtil/Persist.h"
#include "OstrelUtil/PointTree.h"

#include <string>

/// The JSON files of the web event display vistel. Their coordinates are in cm, with six significant digits.
/// Each file appears under its name only when it is complete, and replaces the one of that name.
namespace Ostrel::Img {

/// Writes the "3d" points of a tree's clusters: an object with the arrays "x", "y", "z", "q" (always 1) and
/// "cluster_id" (the cluster's place among the root's children). A cloud without "x" is left out. Raises
/// `ValueError` if the file can't be written whole, which leaves it as it was.
void dump_vistel(const PointCloud::Tree::node_t& root, const std::string& fn,
                 const Persist::RenameCalls& calls = Persist::RenameCalls::of_system());

/// Writes the outlines of the dead blobs whose time starts at 0: an array of polygons of [y, z] points, or
/// null if there is none. If the file can't be written whole, says so and why on the standard output, and
/// returns with the file as it was.
void dumpe_deadarea(const PointCloud::Tree::node_t& root, const std::string& fn,
                    const Persist::RenameCalls& calls = Persist::RenameCalls::of_system());

} // namespace Ostrel::Img
