#pragma once

#include "OstrelIface/ITrace.h"

/// Counting ticks, for the slicers and the reframers.
namespace Ostrel::Img {

/// The trace's `tbin()`. Raises `ValueError` if it is negative: no slice lies before tick 0.
size_t first_tick(const ITrace& trace);

/// A time as a count of ticks of `period`, both in ns. Raises `ValueError` if the count is negative or no int
/// can hold it.
int nearest_tick(double time, double period);

} // namespace Ostrel::Img
