#pragma once

#include "OstrelImg/SamplingFrame.h"

namespace Ostrel::Img {

/// The configured strategy whose keyword begins the "name" in `cfg`; `ident` is its position in its sampler.
///
/// "center": the mean of the blob's corners.
///
/// "corner": the corners.
/// - "span": accepted, and without effect
///
/// "edge": the middle of each side of the outline.
///
/// "bound": points along each side, without the corners.
/// - "step": their spacing (mm), above 0
///
/// "grid": the crossings of the rays of two planes that lie in the blob's strip of the third.
/// - "planes": the two plane indices; required
/// - "step": with any value but 1 the crossings on each strip's first ray are left out
///
/// "stepped": some crossings of the rays of the narrowest and the widest strip that lie in the third. A small
/// blob may have none.
/// - "min_step_size": the least step from one ray taken to the next (rays), 1 or more
/// - "max_step_fraction": the step as a share of the strip's width, where that is more
/// - "offset": moves each point toward lower rays, in diagonals of a cell; -0.5 puts it where two wires cross
std::unique_ptr<BlobSampler::Sampler> make_sampling_strategy(const Configuration& cfg, size_t ident);

/// Raises `ValueError` for a key that is neither among the named strategy's own nor in `common`, and for a
/// value of the wrong kind.
void check_sampling_strategy(const Configuration& cfg, const Configuration& common);

} // namespace Ostrel::Img
