#pragma once

#include "OstrelUtil/D3Vector.h"
#include "OstrelUtil/PointCloudDataset.h"

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace Ostrel::NFKDVec {

/// A k-d tree, on nanoflann, over points that are added block by block and numbered in that order.
///
/// Searches are exact and Euclidean, and find nothing unless the tree has three dimensions. The index is
/// built by the first search after an `append`. `ElementType` is double.
template <typename ElementType>
class Tree {
public:
    using element_type = ElementType;
    using point_type = D3Vector<element_type>;
    /// One vector for each dimension.
    using points_type = std::vector<std::vector<element_type>>;
    using block_number_type = int;
    using block_indices_type = std::vector<block_number_type>;
    /// A point's index and its squared distance.
    using result_type = std::pair<size_t, element_type>;
    using results_type = std::vector<result_type>;

    explicit Tree(size_t ndim);
    ~Tree();

    /// Makes room for that many points in all.
    void reserve(size_t npoints);

    /// Adds one block: an array for each dimension, or none for a block without points. Raises `ValueError`,
    /// and changes nothing, if the arrays are too few, unequally long or of another element size, or if a
    /// coordinate is not finite.
    void append(const PointCloud::Dataset::selection_t& block);

    /// The same, for the named arrays of a cloud. A cloud without any array is a block without points.
    void append(const PointCloud::Dataset& cloud, const std::vector<std::string>& coords);

    /// Builds the index now, unless it is built or there is nothing to search. Returns whether there is one.
    bool prepquery() const;

    /// The `k` nearest points, or all if there are fewer, nearest first.
    results_type knn(size_t k, const point_type& query) const;

    /// The one result of `knn(1, query)`, if any, without an allocation.
    std::optional<result_type> nearest(const point_type& query) const;

    /// The points whose squared distance is strictly below `radius_squared`, unsorted.
    results_type radius(element_type radius_squared, const point_type& query) const;

    /// Whether `radius` would find anything. It stops at the first point, and never searches further out.
    bool any_within(element_type radius_squared, const point_type& query) const;

    size_t ndim() const { return m_points.size(); }
    size_t npoints() const { return m_major_indices.size(); }
    /// Those without points too.
    size_t nblocks() const { return m_nblocks; }
    const points_type& points() const { return m_points; }

    // Whatever takes a point's index throws `std::out_of_range` beyond the last point.

    std::vector<element_type> point(size_t index) const;
    /// Raises `LogicError` unless the tree has three dimensions.
    point_type point3d(size_t index) const;

    /// For each point, the number of its block.
    const block_indices_type& major_indices() const { return m_major_indices; }
    block_number_type major_index(size_t index) const { return m_major_indices.at(index); }

    /// For each point, its row in its block.
    const block_indices_type& minor_indices() const { return m_minor_indices; }
    block_number_type minor_index(size_t index) const { return m_minor_indices.at(index); }

    /// How many coordinates the index has read, to be built and to search.
    size_t point_calls() const { return m_point_calls; }

private:
    struct Index;

    void append_columns(std::span<const std::span<const element_type>> columns);

    points_type m_points;
    size_t m_nblocks = 0;
    mutable std::unique_ptr<Index> m_nfkdindex;
    block_indices_type m_major_indices;
    block_indices_type m_minor_indices;
    mutable size_t m_point_calls = 0;
};

extern template class Tree<double>;

} // namespace Ostrel::NFKDVec
