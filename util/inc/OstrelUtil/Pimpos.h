#pragma once

#include "OstrelUtil/Binning.h"
#include "OstrelUtil/D3Vector.h"

#include <array>

namespace Ostrel {

/// The frame of reference of one wire plane. Axis 0 points from the wires into the drift volume, axis 1 along
/// the wires and axis 2 along the pitch. Pitch positions count from ray 0, as in `RayGrid::Coordinates`.
class Pimpos {
public:
    /// `origin` lies in the plane, on the low edge of wire 0's region; `axes` are orthonormal.
    Pimpos(int nwires, double pitch, const Point& origin, const std::array<Vector, 3>& axes)
        : m_origin(origin), m_axes(axes), m_regions(nwires, 0, nwires * pitch)
    {
    }

    const Vector& axis(int index) const { return m_axes.at(index); }

    /// The point less the origin, still along x, y and z.
    Vector relative(const Point& point) const { return point - m_origin; }

    /// The point's coordinate along one of the plane's axes.
    double distance(const Point& point, int axis_index = 2) const
    {
        return relative(point).dot(axis(axis_index));
    }

    /// The point's coordinates along the plane's three axes.
    Point transform(const Point& point) const
    {
        return {distance(point, 0), distance(point, 1), distance(point, 2)};
    }

    /// Bin i is the region of wire i.
    const Binning& region_binning() const { return m_regions; }

    /// The index of the wire whose region holds a pitch position: negative before the first region, the
    /// number of wires or more after the last.
    int closest(double pitch) const
    {
        return pitch < 0 ? std::min(-1, m_regions.bin(pitch)) : m_regions.bin(pitch);
    }

private:
    Point m_origin;
    std::array<Vector, 3> m_axes;
    Binning m_regions;
};

} // namespace Ostrel
