/*
 * Projects groups of blobs onto maps of slice by channel, one for each of three planes, and judges
 * which of two maps covers the other. Projector::project gathers readings of the blobs' channels,
 * adds up charge estimates along the way, then sorts the readings and makes one cell of each
 * place. CellMap totals its cells once on construction, and shared_with walks two maps in step, so
 * it relies on the order that fill_maps gives. The judging functions compare the totals of each
 * map with those of the cells they share.
 */
#include "OstrelImg/CellMap.h"

#include "OstrelAux/SliceTools.h"
#include "OstrelUtil/Exceptions.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_set>

namespace Ostrel::Img::Projection2D {

namespace {

std::pair<int, int> place(const Cell& cell)
{
    return {cell.slice, cell.channel};
}

/// `index` as a row or column of a projection with `size` of them, which the configuration calls `key`.
int checked_index(double index, size_t size, const char* what, const char* key)
{
    // Compared as a double, so that a huge, negative or NaN index is refused before the cast, for
    // which it would be undefined.
    if (0 <= index && index < static_cast<double>(size) && index <= std::numeric_limits<int>::max()) {
        return static_cast<int>(index);
    }
    if (index > 0) {
        raise<ValueError>("%s index %.0f is outside the projection: raise \"%s\" (now %d)", what, index, key,
                          size);
    }
    raise<ValueError>("%s index %.0f is outside the projection, which runs from 0 to \"%s\" (now %d)", what,
                      index, key, size);
}

/// A channel of no known plane is in no map, and is left out.
std::vector<Projector::Channel> channels_of_wire(const cluster_graph_t& cg, cluster_vertex_t wire)
{
    std::vector<Projector::Channel> channels;
    for (const cluster_vertex_t vertex : neighbors_oftype<IChannel::pointer>(cg, wire)) {
        const IChannel& channel = *cg[vertex].channel();
        if (const int plane = channel.planeid().index(); plane >= 0) {
            channels.push_back({channel.ident(), channel.index(), plane});
        }
    }
    return channels;
}

/// One channel of one blob.
struct Reading {
    Cell cell;
    int plane;
    bool dead;
};

/// Appends the channels as they are in the slice.
void read_channels(std::span<const Projector::Channel> channels, const ISlice& slice,
                   const ProjectionParams& params, std::vector<Reading>& readings)
{
    const ISlice::map_t& activity = slice.activity();
    // A slice that starts at 2000 with a span of 500 has index 4. A span of 0 gives infinity or
    // NaN, which checked_index refuses.
    const double slice_index = std::trunc(slice.start() / slice.span());
    for (const auto& [ident, index, plane] : channels) {
        const ISlice::value_t measured = Aux::activity_of(activity, ident);
        const bool dead = measured.uncertainty() > params.uncer_cut;
        // A dead channel gets the configured charge instead of its measured one. CellMap sees only
        // the charge, and counts a cell as dead if that lies below -uncer_cut.
        const Cell cell{checked_index(slice_index, params.nslice, "slice", "nslice"),
                        checked_index(index, params.nchan, "channel", "nchan"),
                        dead ? static_cast<scaler_t>(params.dead_default_charge) : measured.value()};
        readings.push_back({cell, plane, dead});
    }
}

void add_charge_estimates(std::span<const Reading> blob_readings, GroupProjection& projection)
{
    // A blob with no plane charge below this adds nothing to the minimum.
    constexpr double absurd_charge = 1e12;

    std::array<double, 3> plane_charges{};
    for (const Reading& reading : blob_readings) {
        if (!reading.dead) {
            plane_charges[reading.plane] += reading.cell.charge;
        }
    }
    double smallest = absurd_charge;
    double sum = 0;
    int count = 0;
    for (const double charge : plane_charges) {
        // A plane without charge counts neither for the minimum nor for the mean: 300, 0 and 600
        // add 300 to minimum_charge and 450 to total_charge.
        if (charge != 0) {
            smallest = std::min(smallest, charge);
            sum += charge;
            ++count;
        }
    }
    projection.minimum_charge += smallest < absurd_charge ? smallest : 0;
    projection.total_charge += count > 0 ? sum / count : 0;
}

/// Of several readings of one place, the first makes the cell.
void fill_maps(std::vector<Reading> readings, double uncer_cut, GroupProjection& projection)
{
    // Sorting by slice and channel brings readings of one place together, and stability keeps them
    // in the order they were read, which decides the one that makes the cell.
    std::ranges::stable_sort(readings, {}, [](const Reading& reading) { return place(reading.cell); });

    std::array<std::vector<Cell>, 3> cells;
    std::array<int, 3> last_live_slice{-1, -1, -1};
    const Cell* previous = nullptr;
    for (const auto& [cell, plane, dead] : readings) {
        if (!previous || place(*previous) != place(cell)) {
            cells[plane].push_back(cell);
        }
        previous = &cell;
        // The readings ascend by slice, so remembering the last one is enough to count each slice
        // once per plane. Repeated readings count here too: a place whose first reading is dead
        // can still make its slice live.
        if (!dead && last_live_slice[plane] != cell.slice) {
            last_live_slice[plane] = cell.slice;
            ++projection.nlive_slices[plane];
        }
    }
    for (size_t plane = 0; plane < cells.size(); ++plane) {
        projection.maps[plane] = CellMap(std::move(cells[plane]), uncer_cut);
    }
}

/// The share of a map that may lie uncovered. Dead cells hide a part of the map, so they widen it.
double tolerance(const CellMap::Totals& map, double share, double widest)
{
    // With a share of 0.1, 100 charged and 50 dead cells, the result is 0.15, unless `widest` is
    // lower. The map must have a charged cell.
    return std::min(widest, share * (map.ndead + map.ncharged) / map.ncharged);
}

} // namespace

// The cells must be sorted by slice, then channel, with no place twice; the constructor does not
// check this.
CellMap::CellMap(std::vector<Cell> cells, double uncer_cut)
    : m_cells(std::move(cells)), m_uncer_cut(uncer_cut)
{
    for (const Cell& cell : m_cells) {
        m_totals.nlive += is_live(cell);
        m_totals.ndead += cell.charge < -m_uncer_cut;
        if (cell.charge > 0) {
            ++m_totals.ncharged;
            m_totals.charge += cell.charge;
        }
    }
}

CellMap::Totals CellMap::shared_with(const CellMap& other) const
{
    Totals shared;
    auto mine = m_cells.begin();
    auto theirs = other.m_cells.begin();
    while (mine != m_cells.end() && theirs != other.m_cells.end()) {
        if (place(*mine) < place(*theirs)) {
            // Jumps straight to the first cell that is not before the other map's, which skips
            // long stretches where only one map has cells.
            mine = std::ranges::lower_bound(mine, m_cells.end(), place(*theirs), {}, place);
        } else if (place(*theirs) < place(*mine)) {
            theirs = std::ranges::lower_bound(theirs, other.m_cells.end(), place(*mine), {}, place);
        } else {
            shared.nlive += is_live(*mine) && other.is_live(*theirs);
            if (mine->charge > 0 && theirs->charge > 0) {
                ++shared.ncharged;
                // The charge is that of this map alone, so swapping the two maps can change the
                // sum, though not the counts. The dead count of the result stays 0.
                shared.charge += mine->charge;
            }
            ++mine;
            ++theirs;
        }
    }
    return shared;
}

GroupProjection Projector::project(std::span<const cluster_vertex_t> group)
{
    GroupProjection projection;
    std::vector<Reading> readings;
    std::unordered_set<const ISlice*> slices;
    for (const cluster_vertex_t blob : group) {
        if (m_cg[blob].code() != 'b') {
            continue;
        }
        ++projection.nblobs;
        for (const cluster_vertex_t other : neighbors(m_cg, blob)) {
            if (m_cg[other].code() == 's') {
                const ISlice& slice = *m_cg[other].slice();
                slices.insert(&slice);
                const size_t first = readings.size();
                read_channels(channels_of(blob), slice, m_params, readings);
                // The subspan holds just the readings of this blob in this slice. It is taken
                // after read_channels, since growing the vector would invalidate an earlier one.
                add_charge_estimates(std::span(readings).subspan(first), projection);
            }
        }
    }
    projection.nslices = static_cast<int>(slices.size());
    fill_maps(std::move(readings), m_params.uncer_cut, projection);
    return projection;
}

// The result is a view of m_blob_channels, which the next call overwrites, so it has to be used up
// before then.
std::span<const Projector::Channel> Projector::channels_of(cluster_vertex_t blob)
{
    m_blob_channels.clear();
    for (const cluster_vertex_t other : neighbors(m_cg, blob)) {
        if (m_cg[other].code() == 'w') {
            // The channels of a wire are read from the graph once and then reused for other blobs
            // on it.
            const auto [entry, is_new] = m_wire_channels.try_emplace(other);
            if (is_new) {
                entry->second = channels_of_wire(m_cg, other);
            }
            m_blob_channels.insert(m_blob_channels.end(), entry->second.begin(), entry->second.end());
        }
    }
    return m_blob_channels;
}

Coverage judge_coverage(const CellMap& ref, const CellMap& tar)
{
    // A map covers the other if it has live cells beyond the shared ones and the other has none:
    // with 5 live cells in ref, 3 in tar and 3 shared, ref covers tar.
    const int nshared = ref.shared_with(tar).nlive;
    const bool ref_has_more = ref.totals().nlive > nshared;
    const bool tar_has_more = tar.totals().nlive > nshared;
    if (ref_has_more) {
        return tar_has_more ? OTHER : REF_COVERS_TAR;
    }
    if (tar_has_more) {
        return TAR_COVERS_REF;
    }
    return nshared > 0 ? REF_EQ_TAR : BOTH_EMPTY;
}

Coverage judge_coverage_alt(const CellMap& ref, const CellMap& tar, std::span<const double> cut_values)
{
    if (cut_values.size() < 4) {
        raise<ValueError>("judging coverage takes four cut values, not %d: see \"judge_alt_cut_values\"",
                          cut_values.size());
    }
    const CellMap::Totals shared = ref.shared_with(tar);
    const int nref = ref.totals().ncharged;
    const int ntar = tar.totals().ncharged;
    if (nref > 0 && ntar > 0 && shared.ncharged == 0) {
        return OTHER;
    }
    // All charged cells of ref are shared, or it has none. This is tested first, so two maps with
    // equal places, or two without charge, also give TAR_COVERS_REF.
    if (nref == shared.ncharged) {
        return TAR_COVERS_REF;
    }
    if (ntar == shared.ncharged) {
        return REF_COVERS_TAR;
    }

    // Both maps have charged cells beyond the shared ones here, so neither division is by a zero
    // count. On equal counts tar is taken as the smaller.
    const CellMap::Totals& smaller = nref < ntar ? ref.totals() : tar.totals();
    const float uncovered_charge = 1 - shared.charge / smaller.charge;
    const float uncovered_count =
        1 - static_cast<float>(shared.ncharged) / static_cast<float>(smaller.ncharged);
    // Near coverage is enough if both shares are small: with 18 of 20 charged cells shared, a
    // tenth is uncovered by count. Cut values 0 and 1 limit the charge, 2 and 3 the count.
    if (uncovered_charge < tolerance(smaller, cut_values[0], cut_values[1]) &&
        uncovered_count < tolerance(smaller, cut_values[2], cut_values[3])) {
        return nref < ntar ? TAR_COVERS_REF : REF_COVERS_TAR;
    }
    return OTHER;
}

} // namespace Ostrel::Img::Projection2D
