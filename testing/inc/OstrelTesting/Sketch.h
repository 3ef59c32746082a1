#pragma once

#include "OstrelIface/ICluster.h"
#include "OstrelTesting/Blobs.h"
#include "OstrelTesting/Detectors.h"

#include <utility>
#include <vector>

namespace Ostrel::Testing {

/// A blob on one of a detector's faces. Its wires need not cross.
struct BlobSketch {
    int slice;
    WireRanges wires;
    float charge = 0;
    /// The index of a plane in which its channels are dead.
    int dead_plane = -1;
    /// Its face's position among the detector's; the last if negative.
    int face = -1;
};

/// Pairs of positions in a list of sketches.
using Links = std::vector<std::pair<int, int>>;

/// A cluster of ident 7, as if solved: each blob's charge is spread evenly over its live channels in every
/// plane, and dead channels have no measure. A blob's ident is its position in `sketches`, and only `links`
/// join blobs. Blob vertices come slice by slice, the earliest first.
ICluster::pointer sketched(const std::vector<BlobSketch>& sketches, const Links& links = {},
                           const Detector& detector = small_detector());

/// In ascending order.
std::vector<int> blob_idents(const cluster_graph_t& graph);

} // namespace Ostrel::Testing
