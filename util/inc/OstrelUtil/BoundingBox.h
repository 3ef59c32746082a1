#pragma once

#include "OstrelUtil/D3Vector.h"

#include <algorithm>
#include <limits>

namespace Ostrel {

/// The smallest box along the axes that holds the points given to it, faces included.
class BoundingBox {
public:
    BoundingBox() = default;
    BoundingBox(const Point& corner, const Point& opposite)
    {
        add(corner);
        add(opposite);
    }

    void add(const Point& point)
    {
        for (size_t axis = 0; axis < 3; ++axis) {
            m_min[axis] = std::min(m_min[axis], point[axis]);
            m_max[axis] = std::max(m_max[axis], point[axis]);
        }
    }

    bool empty() const { return m_min.x() > m_max.x(); }
    const Point& min() const { return m_min; }
    const Point& max() const { return m_max; }

    bool inside(const Point& point) const
    {
        const auto within = [&](size_t axis) {
            return m_min[axis] <= point[axis] && point[axis] <= m_max[axis];
        };
        return within(0) && within(1) && within(2);
    }

    /// Between the nearest points of two boxes that are not empty. Even after rounding, it is no more than
    /// the `magnitude` of the step from any point of the one to any of the other.
    double distance(const BoundingBox& other) const
    {
        const auto gap = [&](size_t axis) {
            return std::max({0.0, m_min[axis] - other.m_max[axis], other.m_min[axis] - m_max[axis]});
        };
        return Vector(gap(0), gap(1), gap(2)).magnitude();
    }

private:
    static constexpr double infinity = std::numeric_limits<double>::infinity();

    Point m_min{infinity, infinity, infinity};
    Point m_max{-infinity, -infinity, -infinity};
};

} // namespace Ostrel
