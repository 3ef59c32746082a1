#pragma once

#include "OstrelIface/ICluster.h"

#include <array>
#include <cstdint>
#include <span>
#include <unordered_map>
#include <vector>

/// Projections in a form whose cost follows their cells alone, however many channels and slices there are.
/// Projection2D.h offers the same as matrices.
namespace Ostrel::Img::Projection2D {

using scaler_t = float;

/// How a reference map and a target map lie over each other.
enum Coverage : int32_t {
    REF_COVERS_TAR = 1,
    TAR_COVERS_REF = -1,
    REF_EQ_TAR = 2,
    BOTH_EMPTY = -2,
    OTHER = 0
};

/// What one channel measured in one slice.
struct Cell {
    int slice;
    /// The channel's `index()`.
    int channel;
    scaler_t charge;
};

/// The cells that a group of blobs touches in one plane.
class CellMap {
public:
    struct Totals {
        /// Cells above -`uncer_cut`, with charge or without.
        int nlive = 0;
        /// Cells below -`uncer_cut`.
        int ndead = 0;
        /// Cells above 0, and their sum.
        int ncharged = 0;
        scaler_t charge = 0;
    };

    CellMap() = default;

    /// The cells must ascend by slice and then by channel, each place once.
    CellMap(std::vector<Cell> cells, double uncer_cut);

    const std::vector<Cell>& cells() const { return m_cells; }
    const Totals& totals() const { return m_totals; }

    /// The totals of the cells that are live, or charged, in both maps, with this map's charge; `ndead` is 0.
    /// Its time follows the smaller map.
    Totals shared_with(const CellMap& other) const;

private:
    bool is_live(const Cell& cell) const { return cell.charge > -m_uncer_cut; }

    std::vector<Cell> m_cells;
    double m_uncer_cut = 0;
    Totals m_totals;
};

struct ProjectionParams {
    /// Every channel index and slice index must be below these.
    size_t nchan;
    size_t nslice;
    /// A channel with a larger uncertainty is dead in that slice.
    double uncer_cut;
    /// What a dead channel's cell holds. Only a value below -`uncer_cut` reads as dead again.
    double dead_default_charge;
};

/// A group of blobs as the three planes see it.
struct GroupProjection {
    /// By plane index.
    std::array<CellMap, 3> maps;
    /// By plane index, the number of slice indices in which some channel is not dead.
    std::array<int, 3> nlive_slices{};
    int nblobs = 0;
    /// Slice objects, of which several may have one index.
    int nslices = 0;
    /// A blob's plane charge is the sum of its live channels there. These are the sums over the blobs of the
    /// smallest and of the mean of their non-zero plane charges.
    double minimum_charge = 0;
    double total_charge = 0;
};

/// Projects groups of blobs of one graph, which must outlive it.
class Projector {
public:
    Projector(const cluster_graph_t& cg, const ProjectionParams& params) : m_cg(cg), m_params(params) {}

    /// Of the blobs among the vertices of `group`. A slice's index is its start over its span, truncated; a
    /// channel that several blobs share counts once in the map. A cell out of range raises `ValueError`.
    GroupProjection project(std::span<const cluster_vertex_t> group);

    struct Channel {
        int ident;
        int index;
        int plane;
    };

private:
    /// Those of known planes, each once for every wire that leads to it. Valid until the next call.
    std::span<const Channel> channels_of(cluster_vertex_t blob);

    const cluster_graph_t& m_cg;
    ProjectionParams m_params;
    /// By wire. Remembered because a wire's channel hides among all the frame's blobs on that wire.
    std::unordered_map<cluster_vertex_t, std::vector<Channel>> m_wire_channels;
    std::vector<Channel> m_blob_channels;
};

/// A map covers another if it has all of its live cells, and more.
Coverage judge_coverage(const CellMap& ref, const CellMap& tar);

/// A map covers one with fewer charged cells if it misses only a small share of that one's charge and of its
/// cells. `cut_values` holds the tolerated share of the charge, the most that dead cells may widen it to, and
/// the same two for the cells; fewer than four raise `ValueError`. The result is never `REF_EQ_TAR` or
/// `BOTH_EMPTY`: of two maps with the same charged cells, the target covers.
Coverage judge_coverage_alt(const CellMap& ref, const CellMap& tar, std::span<const double> cut_values);

} // namespace Ostrel::Img::Projection2D
