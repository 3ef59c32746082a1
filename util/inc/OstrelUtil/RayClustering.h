#pragma once

#include "OstrelUtil/RayTiling.h"

#include <boost/container/small_vector.hpp>

#include <functional>
#include <vector>

namespace Ostrel::RayGrid {

/// A blob's place in a `blobs_t`.
using blobref_t = blobs_t::const_iterator;
/// A blob overlaps only a few others, and a crowded frame asks for a million of these lists.
using blobvec_t = boost::container::small_vector<blobref_t, 32>;

/// The strips that a list of blobs has in one layer, arranged for searching.
struct blobproj_t {
    struct Entry {
        std::pair<grid_index_t, grid_index_t> bounds;
        /// The largest upper bound of this entry and all before it.
        grid_index_t reach;
        blobref_t blob;
    };
    /// By ascending lower bound.
    std::vector<Entry> entries;
};

/// Raises `ValueError` if a blob has no strip of the layer.
blobproj_t projection(const blobs_t& blobs, layer_index_t layer);

/// The blobs of `proj` that share a wire of `layer` with `blob`, whose strip is first widened by `tolerance`
/// wires at both ends.
blobvec_t overlap(const blobref_t& blob, const blobproj_t& proj, layer_index_t layer,
                  grid_index_t tolerance = 0);

using overlap_finder_t = std::function<blobvec_t(const blobref_t&, const blobproj_t&, layer_index_t)>;
using associator_t = std::function<void(const blobref_t&, const blobref_t&)>;

/// Calls `callback(a, b)` once for each blob a of `one` and b of `two` such that `finder` returns b for a in
/// every wire layer; in ascending order of a, then of b.
void associate(const blobs_t& one, const blobs_t& two, const associator_t& callback,
               const overlap_finder_t& finder);

} // namespace Ostrel::RayGrid
