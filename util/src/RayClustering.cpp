/*
 * Pairs the blobs of two lists that overlap in each layer after the bounding ones. The second list
 * is projected once per layer into sorted entries; then, for each blob of the first, a finder is
 * asked layer by layer and only partners found in all of them remain. `overlap` does such a search
 * and depends on the order that `projection` sets up. Entries refer into the list they came from,
 * so it must stay in place meanwhile.
 */
#include "OstrelUtil/RayClustering.h"

#include "OstrelUtil/Exceptions.h"

#include <algorithm>
#include <limits>

namespace Ostrel::RayGrid {

namespace {

const Strip& strip_of(const Blob& blob, layer_index_t layer)
{
    if (layer < 0 || layer >= std::ssize(blob.strips())) {
        raise<ValueError>("a blob of %d strips has none of layer %d", blob.strips().size(), layer);
    }
    return blob.strips()[layer];
}

void sort_unique(blobvec_t& blobs)
{
    std::ranges::sort(blobs);
    blobs.erase(std::unique(blobs.begin(), blobs.end()), blobs.end());
}

} // namespace

// Sorts by lower bound, then by place in the list. `reach` is the highest upper bound so far:
// strips 0 to 4, 1 to 9 and 3 to 5 get 4, 9 and 9. Unlike the upper bounds themselves it never
// falls, so it can be searched by bisection.
blobproj_t projection(const blobs_t& blobs, layer_index_t layer)
{
    blobproj_t proj;
    proj.entries.reserve(blobs.size());
    for (blobref_t blob = blobs.begin(); blob != blobs.end(); ++blob) {
        proj.entries.push_back({strip_of(*blob, layer).bounds, 0, blob});
    }
    std::ranges::sort(proj.entries, {},
                      [](const auto& entry) { return std::pair(entry.bounds.first, entry.blob); });

    grid_index_t reach = std::numeric_limits<grid_index_t>::min();
    for (auto& entry : proj.entries) {
        entry.reach = reach = std::max(reach, entry.bounds.second);
    }
    return proj;
}

blobvec_t overlap(const blobref_t& blob, const blobproj_t& proj, layer_index_t layer, grid_index_t tolerance)
{
    const Strip& strip = strip_of(*blob, layer);
    const grid_index_t low = strip.bounds.first - tolerance;
    const grid_index_t high = strip.bounds.second + tolerance;

    blobvec_t found;
    // Skips the leading entries that all end at or below `low`.
    auto entry = std::ranges::upper_bound(proj.entries, low, {}, &blobproj_t::Entry::reach);
    for (; entry != proj.entries.end() && entry->bounds.first < high; ++entry) {
        // A long strip can hide shorter ones behind its reach. With `low` at 6, the strip 3 to 5
        // is visited because of 1 to 9, and refused here. Strips that only touch don't count
        // unless the tolerance widens the range.
        if (std::max(low, entry->bounds.first) < std::min(high, entry->bounds.second)) {
            found.push_back(entry->blob);
        }
    }
    return found;
}

void associate(const blobs_t& one, const blobs_t& two, const associator_t& callback,
               const overlap_finder_t& finder)
{
    if (one.empty() || two.empty()) {
        return;
    }
    // The first blob sets the number of layers for the whole list; `projection` raises for one
    // with fewer strips.
    const auto nlayers = static_cast<layer_index_t>(two.front().strips().size());
    std::vector<blobproj_t> projections(nlayers);
    for (layer_index_t layer = nbounds_layers; layer < nlayers; ++layer) {
        projections[layer] = projection(two, layer);
    }

    for (blobref_t blob = one.begin(); blob != one.end(); ++blob) {
        blobvec_t partners;
        for (layer_index_t layer = nbounds_layers; layer < nlayers; ++layer) {
            blobvec_t found = finder(blob, projections[layer], layer);
            if (layer > nbounds_layers) {
                const auto is_stranger = [&](const blobref_t& other) {
                    return !std::ranges::binary_search(partners, other);
                };
                // The bisection needs `partners` sorted, which the previous round saw to.
                found.erase(std::remove_if(found.begin(), found.end(), is_stranger), found.end());
            }
            partners = std::move(found);
            // Later layers can only remove partners.
            if (partners.empty()) {
                break;
            }
            // Runs after the last layer too, so a finder that repeats itself still causes one
            // callback per pair.
            sort_unique(partners);
        }
        for (const blobref_t& partner : partners) {
            callback(blob, partner);
        }
    }
}

} // namespace Ostrel::RayGrid
