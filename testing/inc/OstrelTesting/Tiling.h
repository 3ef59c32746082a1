#pragma once

#include "OstrelIface/IBlobSet.h"
#include "OstrelTesting/Detectors.h"

#include <string>

namespace Ostrel::Testing {

/// The frame with "gauss_error" traces of 100 per sample beside its "gauss" traces, unless it has some
/// already. They take next to no memory.
IFrame::pointer with_errors(const IFrame::pointer& frame);

/// What `MaskSlicer` makes of `with_errors(frame)`. The JSON text `keys` configures it, but for its anode.
ISlice::vector slice_frame(const Detector& detector, const IFrame::pointer& frame,
                           const std::string& keys = "{}");

/// One set for each slice, with the blobs of all faces.
IBlobSet::vector tile_slices(const Detector& detector, const ISlice::vector& slices);

enum class Views {
    /// Only where all three planes see charge.
    three,
    /// Also where two do and the third is dead: four slicings, joined by `BlobSetMerge`.
    two_or_three,
};

/// The blob sets of a simulated frame, one for each slice of 4 ticks.
IBlobSet::vector tile_frame(const Detector& detector, const IFrame::pointer& frame,
                            Views views = Views::three);

} // namespace Ostrel::Testing
