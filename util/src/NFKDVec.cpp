/*
 * Stores points in blocks, with one column for each dimension, and answers nearest-neighbour and
 * radius queries through a nanoflann k-d tree. Both `append` methods end in `append_columns`,
 * which checks a block, drops the index and copies the block in. The next query calls `prepquery`,
 * which builds the index anew over all points. The index reads the columns through raw pointers,
 * so whatever may move them has to drop it first. Distances and radii are squared throughout.
 */
#include "OstrelUtil/NFKDVec.h"

#include "OstrelUtil/Exceptions.h"

#include <boost/container/small_vector.hpp>
#include <nanoflann.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <numeric>

namespace Ostrel::NFKDVec {

namespace {

constexpr int search_ndim = 3;
// The most points that nanoflann keeps in one leaf before it splits further.
constexpr size_t leaf_size = 10;

// Up to three columns fit inside the vector itself, so a usual block needs no allocation here.
template <typename ElementType>
using Columns = boost::container::small_vector<std::span<const ElementType>, search_ndim>;

/// One such value would spoil the splits of the index, and so the searches for all other points.
template <typename ElementType>
void refuse_non_finite(std::span<const ElementType> column, size_t dim, size_t block)
{
    for (size_t row = 0; row < column.size(); ++row) {
        if (!std::isfinite(column[row])) {
            raise<ValueError>("coordinate %d of point %d in block %d is %g: a k-d tree needs finite ones",
                              dim, row, block, column[row]);
        }
    }
}

/// The points as nanoflann reads them.
template <typename ElementType>
struct Coordinates {
    // These point into the tree's own columns and dangle once a column grows and moves.
    std::array<const ElementType*, search_ndim> columns;
    size_t count;
    // Refers to the tree's counter, so the count goes on when the index is rebuilt.
    size_t& calls;

    size_t kdtree_get_point_count() const { return count; }

    ElementType kdtree_get_pt(size_t index, size_t dim) const
    {
        // Counts reads of single coordinates, not of points, and includes those made while the
        // index is built.
        ++calls;
        return columns[dim][index];
    }

    /// False leaves the bounding box to nanoflann.
    template <typename Box>
    bool kdtree_get_bbox(Box& /*box*/) const
    {
        return false;
    }
};

/// A result set of nanoflann's that ends the search at its first point.
template <typename ElementType>
struct FirstWithin {
    using DistanceType = ElementType;
    using IndexType = size_t;

    ElementType radius_squared;
    bool found = false;

    // The search skips branches that lie farther away than this, and it stays the same since no
    // nearer point is sought.
    ElementType worstDist() const { return radius_squared; }
    bool full() const { return found; }
    // Returning false tells nanoflann to stop. The distance goes unchecked here, since the search
    // compares it with `worstDist` before it offers a point.
    bool addPoint(ElementType /*distance_squared*/, size_t /*index*/)
    {
        found = true;
        return false;
    }
};

} // namespace

template <typename ElementType>
struct Tree<ElementType>::Index {
    using Source = Coordinates<ElementType>;
    using Metric = nanoflann::L2_Simple_Adaptor<ElementType, Source, ElementType, size_t>;

    Index(const points_type& points, size_t& calls)
        : source{{points[0].data(), points[1].data(), points[2].data()}, points[0].size(), calls},
          tree(search_ndim, source, nanoflann::KDTreeSingleIndexAdaptorParams(leaf_size))
    {
    }

    template <typename ResultSet>
    void search(ResultSet& results, const point_type& query) const
    {
        tree.findNeighbors(results, query.data(), {});
    }

    /// Returns how many of the `k` places were filled.
    size_t knn(size_t k, const point_type& query, size_t* indices, ElementType* distances) const
    {
        nanoflann::KNNResultSet<ElementType> results(k);
        results.init(indices, distances);
        search(results, query);
        return results.size();
    }

    // Has to stay before `tree`, which keeps a reference to it and reads the points through it
    // while being constructed.
    Source source;
    nanoflann::KDTreeSingleIndexAdaptor<Metric, Source, search_ndim, size_t> tree;
};

template <typename ElementType>
Tree<ElementType>::Tree(size_t ndim) : m_points(ndim)
{
}

template <typename ElementType>
Tree<ElementType>::~Tree() = default;

template <typename ElementType>
void Tree<ElementType>::reserve(size_t npoints)
{
    // Reserving can move the columns that the index points into. The next query builds it again.
    m_nfkdindex.reset();
    for (auto& column : m_points) {
        column.reserve(npoints);
    }
    m_major_indices.reserve(npoints);
    m_minor_indices.reserve(npoints);
}

template <typename ElementType>
void Tree<ElementType>::append(const PointCloud::Dataset::selection_t& block)
{
    Columns<ElementType> columns;
    // A block without rows passes on no columns, so that `append_columns` only counts it.
    if (!block.empty() && block.front()->size_major() > 0) {
        for (const auto& array : block) {
            columns.push_back(array->template elements<ElementType>());
        }
    }
    append_columns({columns.data(), columns.size()});
}

template <typename ElementType>
void Tree<ElementType>::append(const PointCloud::Dataset& cloud, const std::vector<std::string>& coords)
{
    if (cloud.size_major() == 0) {
        // A cloud that has arrays but no rows still goes through `selection`, which raises an
        // error if a coordinate name is missing. A cloud without arrays has no names to check and
        // counts as an empty block.
        append(cloud.empty() ? PointCloud::Dataset::selection_t() : cloud.selection(coords));
        return;
    }
    Columns<ElementType> columns;
    for (const std::string& name : coords) {
        columns.push_back(cloud.elements<ElementType>(name));
    }
    append_columns({columns.data(), columns.size()});
}

template <typename ElementType>
void Tree<ElementType>::append_columns(std::span<const std::span<const element_type>> columns)
{
    if (!columns.empty()) {
        const size_t count = columns.front().size();
        const auto fits = [count](const auto& column) { return column.size() == count; };
        // Columns beyond the tree's dimensions are allowed and ignored, though they too must have
        // the common length.
        if (columns.size() < ndim() || !std::ranges::all_of(columns, fits)) {
            raise<ValueError>("a block of this k-d tree needs %d coordinate arrays of one length", ndim());
        }
        // All columns are checked before the first one is copied, so a refused block leaves the
        // points, the index and the block count as they were.
        for (size_t dim = 0; dim < ndim(); ++dim) {
            refuse_non_finite(columns[dim], dim, m_nblocks);
        }
        m_nfkdindex.reset();
        for (size_t dim = 0; dim < ndim(); ++dim) {
            m_points[dim].insert(m_points[dim].end(), columns[dim].begin(), columns[dim].end());
        }
        // `first` has to be the number of points before this block. The two index arrays lead from
        // a point back to its block and its row there: if block 0 has 3 rows and block 1 has 2,
        // points 3 and 4 get block 1 and rows 0 and 1.
        const size_t first = npoints();
        m_major_indices.resize(first + count, static_cast<block_number_type>(m_nblocks));
        m_minor_indices.resize(first + count);
        std::iota(m_minor_indices.begin() + first, m_minor_indices.end(), 0);
    }
    // Empty blocks count too, so a block's number tells which successful `append` it came from.
    ++m_nblocks;
}

// Builds the index on the first query after a change, so a run of appends costs one build. It does
// so from a const method, which means that a query can modify the tree. It returns false for a
// tree without points or with other than three dimensions, and the queries then find nothing.
template <typename ElementType>
bool Tree<ElementType>::prepquery() const
{
    if (!m_nfkdindex && ndim() == search_ndim && npoints() > 0) {
        m_nfkdindex = std::make_unique<Index>(m_points, m_point_calls);
    }
    return m_nfkdindex != nullptr;
}

template <typename ElementType>
auto Tree<ElementType>::knn(size_t k, const point_type& query) const -> results_type
{
    if (k == 0 || !prepquery()) {
        return {};
    }
    // The buffers below are sized by `k`, so a huge `k` takes no more memory than the points call
    // for.
    k = std::min(k, npoints());
    std::vector<size_t> indices(k);
    std::vector<element_type> distances(k);
    // Has one entry for each place that was filled, which the loop then sets.
    results_type results(m_nfkdindex->knn(k, query, indices.data(), distances.data()));
    for (size_t rank = 0; rank < results.size(); ++rank) {
        results[rank] = {indices[rank], distances[rank]};
    }
    return results;
}

template <typename ElementType>
auto Tree<ElementType>::nearest(const point_type& query) const -> std::optional<result_type>
{
    result_type result;
    // The search can find nothing even where there are points: with a NaN in the query each
    // distance is NaN, which compares as not nearer.
    if (!prepquery() || m_nfkdindex->knn(1, query, &result.first, &result.second) == 0) {
        return std::nullopt;
    }
    return result;
}

// Takes the square of the radius, so 4 searches within a distance of 2, and the distances returned
// are squares as well. A radius of 0 gives no results, even for a point at the query itself.
template <typename ElementType>
auto Tree<ElementType>::radius(element_type radius_squared, const point_type& query) const -> results_type
{
    results_type results;
    if (radius_squared != 0 && prepquery()) {
        nanoflann::RadiusResultSet<element_type> collector(radius_squared, results);
        m_nfkdindex->search(collector, query);
    }
    return results;
}

// Cheaper than asking `radius` for a non-empty result, since the search ends at the first point
// found.
template <typename ElementType>
bool Tree<ElementType>::any_within(element_type radius_squared, const point_type& query) const
{
    FirstWithin<element_type> first{radius_squared};
    if (prepquery()) {
        m_nfkdindex->search(first, query);
    }
    return first.found;
}

template <typename ElementType>
auto Tree<ElementType>::point(size_t index) const -> std::vector<element_type>
{
    std::vector<element_type> coordinates;
    for (const auto& column : m_points) {
        // `at` throws std::out_of_range for an index past the last point.
        coordinates.push_back(column.at(index));
    }
    return coordinates;
}

template <typename ElementType>
auto Tree<ElementType>::point3d(size_t index) const -> point_type
{
    // `point_type` holds three coordinates; `point` serves any number of dimensions.
    if (ndim() != 3) {
        raise<LogicError>("NFKD::Tree: point3d requires 3 dimension, have %d", ndim());
    }
    return {m_points[0].at(index), m_points[1].at(index), m_points[2].at(index)};
}

// The member functions are defined in this source, so another element type needs an instantiation
// of its own here.
template class Tree<double>;

} // namespace Ostrel::NFKDVec
