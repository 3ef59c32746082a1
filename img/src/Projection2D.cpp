/*
 * Turns the projection of a blob group into one sparse charge matrix per wire plane, and compares,
 * prints or stores such matrices. get_geom_clusters splits the graph into groups of blobs;
 * get_projection runs a Projector over one of them and copies its cell maps and totals into a
 * LayerProjection2DMap. A matrix is only the outer form: the comparisons go back through cell
 * lists to the judges that work on CellMap, with an uncer_cut of their own.
 */
#include "OstrelImg/Projection2D.h"

#include "OstrelAux/ClusterHelpers.h"
#include "OstrelUtil/Exceptions.h"
#include "OstrelUtil/Stream.h"

#include <sstream>
#include <utility>

namespace Ostrel::Img::Projection2D {

namespace {

/// The stored entries, column by column.
std::vector<Cell> cells_of(const sparse_mat_t& matrix)
{
    std::vector<Cell> cells;
    for (int column = 0; column < matrix.outerSize(); ++column) {
        for (sparse_mat_t::InnerIterator entry(matrix, column); entry; ++entry) {
            cells.push_back({column, entry.index(), entry.value()});
        }
    }
    return cells;
}

void fill(sparse_mat_t& matrix, const std::vector<Cell>& cells)
{
    std::vector<Eigen::Triplet<scaler_t>> entries;
    for (const Cell& cell : cells) {
        entries.emplace_back(cell.channel, cell.slice, cell.charge);
    }
    // setFromTriplets replaces what the matrix held and adds up entries at the same position:
    // charges 2 and 3 for channel 5, slice 7 would leave one entry of 5. The indices have to lie
    // inside the matrix.
    matrix.setFromTriplets(entries.begin(), entries.end());
}

void require_same_size(const sparse_mat_t& ref, const sparse_mat_t& tar)
{
    if (ref.rows() != tar.rows() || ref.cols() != tar.cols()) {
        raise<ValueError>("projections of different sizes can't be compared: %d x %d and %d x %d", ref.rows(),
                          ref.cols(), tar.rows(), tar.cols());
    }
}

} // namespace

Projection2D::Projection2D(size_t nchan, size_t nslice)
    : m_nchan(nchan), m_nslice(nslice),
      m_proj(static_cast<Eigen::Index>(nchan), static_cast<Eigen::Index>(nslice))
{
}

std::unordered_map<int, std::set<cluster_vertex_t>> get_geom_clusters(const cluster_graph_t& cg)
{
    const Components groups = Aux::blob_groups(cg);
    // The count only sizes the hash table. A group gets its entry when its first blob turns up, so
    // a group without blobs has none.
    std::unordered_map<int, std::set<cluster_vertex_t>> members(groups.count);
    for (const cluster_vertex_t blob : oftype(cg, 'b')) {
        std::set<cluster_vertex_t>& group = members[groups.number[blob]];
        group.insert(group.end(), blob);
    }
    return members;
}

LayerProjection2DMap get_projection(const cluster_graph_t& cg, const std::set<cluster_vertex_t>& group,
                                    size_t nchan, size_t nslice, double uncer_cut, double dead_default_charge)
{
    const std::vector<cluster_vertex_t> vertices(group.begin(), group.end());
    const GroupProjection projection =
        Projector(cg, {nchan, nslice, uncer_cut, dead_default_charge}).project(vertices);

    LayerProjection2DMap result;
    for (int plane = 0; plane < 3; ++plane) {
        const WirePlaneLayer_t layer = layer_of_index(plane);
        Projection2D& map = result.m_layer_proj.try_emplace(layer, nchan, nslice).first->second;
        fill(map.m_proj, projection.maps[plane].cells());
        // A plane without live slices still has its projection in the result but gets no slice
        // count, so a reader can't assume that the layer is in this map.
        if (projection.nlive_slices[plane] > 0) {
            result.m_number_layer_slices[layer] = projection.nlive_slices[plane];
        }
    }
    result.m_estimated_minimum_charge = projection.minimum_charge;
    result.m_estimated_total_charge = projection.total_charge;
    result.m_number_blobs = projection.nblobs;
    result.m_number_slices = projection.nslices;
    return result;
}

Coverage judge_coverage(const Projection2D& ref, const Projection2D& tar, double uncer_cut)
{
    // The cell lists carry no matrix size, so a mismatch has to be caught before they are made.
    require_same_size(ref.m_proj, tar.m_proj);
    return judge_coverage(CellMap(cells_of(ref.m_proj), uncer_cut), CellMap(cells_of(tar.m_proj), uncer_cut));
}

Coverage judge_coverage_alt(const Projection2D& ref, const Projection2D& tar,
                            const std::vector<double>& cut_values, double uncer_cut)
{
    require_same_size(ref.m_proj, tar.m_proj);
    return judge_coverage_alt(CellMap(cells_of(ref.m_proj), uncer_cut),
                              CellMap(cells_of(tar.m_proj), uncer_cut), cut_values);
}

std::string dump(const Projection2D& proj2d, bool verbose)
{
    std::ostringstream text;
    text << "Projection2D:";
    if (verbose) {
        for (const Cell& cell : cells_of(proj2d.m_proj)) {
            text << " {" << cell.channel << ", " << cell.slice << "}->" << cell.charge;
        }
    }
    text << " #: " << proj2d.m_proj.nonZeros();
    return text.str();
}

bool write(const Projection2D& proj2d, const std::string& fname)
{
    const sparse_mat_t& matrix = proj2d.m_proj;
    // The two counts are stored apart from the matrix, so they could come to differ from it.
    // cmp_not_equal compares the signed and unsigned sizes by value.
    if (std::cmp_not_equal(matrix.rows(), proj2d.m_nchan) ||
        std::cmp_not_equal(matrix.cols(), proj2d.m_nslice)) {
        raise<ValueError>("a projection of %d channels by %d slices holds a matrix of %d by %d",
                          proj2d.m_nchan, proj2d.m_nslice, matrix.rows(), matrix.cols());
    }
    // Starts from zero because only stored cells are copied in. The array takes a float per cell,
    // so 1000 channels by 2000 slices need 8 MB however few are filled.
    Eigen::ArrayXXf dense = Eigen::ArrayXXf::Zero(matrix.rows(), matrix.cols());
    for (const Cell& cell : cells_of(matrix)) {
        dense(cell.channel, cell.slice) = cell.charge;
    }

    constexpr int compression_level = 1;
    boost::iostreams::filtering_ostream out;
    tarstream::output_filters(out, fname, compression_level);
    Stream::write(out, "proj2d_0.npy", dense);
    // This flushes too, and unlike `flush` it lets the cause of a failure through.
    out.reset();
    return true;
}

} // namespace Ostrel::Img::Projection2D
