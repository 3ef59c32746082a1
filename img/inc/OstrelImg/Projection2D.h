#pragma once

#include "OstrelImg/CellMap.h"

#include <Eigen/SparseCore>

#include <set>
#include <string>
#include <unordered_map>
#include <vector>

/// The charge of a group of blobs as each wire plane sees it, in matrices of channels by slices. A matrix
/// costs time and memory for every column, so code that handles many groups uses CellMap.h, which also gives
/// the rules of projecting and judging.
namespace Ostrel::Img::Projection2D {

/// An entry stored with the value 0 is a live cell without charge.
using sparse_mat_t = Eigen::SparseMatrix<scaler_t>;

struct Projection2D {
    Projection2D() = default;
    Projection2D(size_t nchan, size_t nslice);

    size_t m_nchan = 0;
    size_t m_nslice = 0;
    /// The row is the channel's `index()`, the column the slice index.
    sparse_mat_t m_proj;
};

using layer_projection2d_map_t = std::unordered_map<WirePlaneLayer_t, Projection2D>;

struct LayerProjection2DMap {
    /// For u, v and w.
    layer_projection2d_map_t m_layer_proj;
    /// The sums over the blobs of the smallest and of the mean of their non-zero plane charges.
    double m_estimated_minimum_charge = 0;
    double m_estimated_total_charge = 0;
    /// The caller's to count in.
    int m_saved_flag = 0;
    int m_saved_flag_1 = 0;
    int m_number_blobs = 0;
    int m_number_slices = 0;
    /// The number of slice indices with a live channel; no entry for a layer without any.
    std::unordered_map<WirePlaneLayer_t, int> m_number_layer_slices;
};

/// The vertices of each group of blobs that blob-blob edges connect. The keys run from 0 without gaps, in the
/// order of the groups' smallest vertices; the map does not iterate in that order.
std::unordered_map<int, std::set<cluster_vertex_t>> get_geom_clusters(const cluster_graph_t& cg);

/// `Projector::project`, as matrices.
LayerProjection2DMap get_projection(const cluster_graph_t& cg, const std::set<cluster_vertex_t>& group,
                                    size_t nchan, size_t nslice, double uncer_cut,
                                    double dead_default_charge);

/// As for a `CellMap`. Maps of different sizes raise `ValueError`.
Coverage judge_coverage(const Projection2D& ref, const Projection2D& tar, double uncer_cut);
Coverage judge_coverage_alt(const Projection2D& ref, const Projection2D& tar,
                            const std::vector<double>& cut_values, double uncer_cut);

/// One line with the number of entries and, if `verbose`, each of them.
std::string dump(const Projection2D& proj2d, bool verbose = false);

/// Writes the whole map as the float32 array "proj2d_0.npy" in the kind of archive that the name asks for
/// (see `tarstream::output_filters`). Returns true once the file is complete; a failure to write it throws a
/// `std::runtime_error`, and a matrix of another size than the map's raises `ValueError`.
bool write(const Projection2D& proj2d, const std::string& fname);

} // namespace Ostrel::Img::Projection2D
