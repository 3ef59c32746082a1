#pragma once

/// The one system of units: lengths in mm, times in ns, angles in radians.
namespace Ostrel::units {

inline constexpr double mm = 1;
inline constexpr double cm = 10 * mm;
inline constexpr double m = 1000 * mm;

inline constexpr double ns = 1;
inline constexpr double us = 1000 * ns;
inline constexpr double ms = 1000 * us;

} // namespace Ostrel::units
