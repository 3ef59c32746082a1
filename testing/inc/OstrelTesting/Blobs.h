#pragma once

#include "OstrelIface/IAnodePlane.h"
#include "OstrelIface/IBlob.h"

#include <array>
#include <map>

namespace Ostrel::Testing {

/// The wires from the first up to, but without, the second.
using WireRange = std::pair<int, int>;
using WireRanges = std::array<WireRange, 3>;

/// Slice `bin` of 4 ticks (2000 ns), of a frame at time 0 without traces; `activity` is by channel ident.
ISlice::pointer make_slice(const IAnodePlane& anode, int bin,
                           const std::map<int, ISlice::value_t>& activity = {}, int frame_ident = 0);

/// In each plane, the `width` wires from the one under `point`.
WireRanges wires_at(const IAnodeFace& face, const Point& point, int width = 1);

/// The shape that tiling gives for these u, v and w wires. Raises `ValueError` if they share no area.
RayGrid::Blob tiled_shape(const IAnodeFace& face, const WireRanges& wires);

/// Exactly these strips and no corners, whether or not the wires cross.
RayGrid::Blob bare_shape(const WireRanges& wires);

IBlob::pointer make_blob(int ident, float value, const RayGrid::Blob& shape, const ISlice::pointer& slice,
                         const IAnodeFace::pointer& face);

} // namespace Ostrel::Testing
