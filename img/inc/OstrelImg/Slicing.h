#pragma once

#include "OstrelIface/ITrace.h"
#include "OstrelUtil/Configuration.h"

/// What the summing and the masking slicers share.
namespace Ostrel::Img {

/// The key "tick_span", or `current` without it. Raises `ValueError` if that is below 1.
int read_tick_span(const Configuration& cfg, int current);

/// The trace's `tbin()`. Raises `ValueError` if it is negative: no slice lies before tick 0.
size_t first_tick(const ITrace& trace);

} // namespace Ostrel::Img
