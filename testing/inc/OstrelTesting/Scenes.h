#pragma once

#include "OstrelTesting/Groupings.h"

#include <optional>

/// Two clusters with a gap between them, for the tests of what the clustering joins. Lengths are in mm and
/// angles in degrees.
namespace Ostrel::Testing {

/// A straight stretch.
struct Leg {
    double length;
    /// Out of the wire planes, towards +x.
    double tilt;
    /// Within the wire planes, from +y towards +z. The w wires run at 0, the u at 60 and the v at 120.
    double azimuth;
    /// Between its points.
    double spacing = 2;

    Vector step() const;
    Leg spaced(double by) const { return {length, tilt, azimuth, by}; }
};

/// A direction that all planes see well, turned by `turn` towards the drift.
inline Leg oblique(double length, double turn = 0)
{
    return {length, 30 + turn, 85};
}

/// Parallel to the wire planes and at a right angle to the u wires, turned within that plane.
inline Leg across_u(double length, double turn = 0)
{
    return {length, 0.2, 150 + turn};
}

inline Leg across_v(double length, double turn = 0)
{
    return {length, 0.2, 30 + turn};
}

/// Along the drift in the u view.
inline Leg prolonged_u(double length, double turn = 0)
{
    return {length, 45 + turn, 60};
}

inline Leg prolonged_v(double length, double turn = 0)
{
    return {length, 45 + turn, 120};
}

inline Leg prolonged_w(double length, double turn = 0)
{
    return {length, 45 + turn, 1};
}

/// Two clusters and the gap between them, end to end.
struct Scene {
    Leg first;
    Leg gap;
    Leg second;
    /// How far the second cluster is moved back along itself.
    double overlap = 0;
    /// More of the first cluster, which leads up to `first`.
    std::optional<Leg> lead_in = {};

    /// The first and the second cluster.
    std::vector<TreeCluster> live() const;
    /// A dead region that fills the gap.
    TreeCluster dead() const;
};

} // namespace Ostrel::Testing
