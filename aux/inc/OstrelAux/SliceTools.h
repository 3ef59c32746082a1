#pragma once

#include "OstrelIface/ISlice.h"
#include "OstrelUtil/Binning.h"

#include <algorithm>
#include <cmath>

namespace Ostrel::Aux {

/// Bins of one `span` each, from the earliest start of the slices through the latest. A span of 0 stands for
/// that of the first slice.
template <typename SliceIterator>
Binning binning(SliceIterator begin, SliceIterator end, double span = 0)
{
    if (begin == end) {
        return {};
    }
    if (span == 0) {
        span = (*begin)->span();
    }
    const auto [earliest, latest] =
        std::minmax_element(begin, end, [](const auto& a, const auto& b) { return a->start() < b->start(); });
    const double start = (*earliest)->start();
    const int nbins = static_cast<int>(std::round(((*latest)->start() - start) / span) + 1);
    return {nbins, start, start + span * nbins};
}

/// The time (ns) from tick 0 of its frame to the start of a slice, whichever slicer made it: the summing
/// slicers, whose slices point to a frame with traces, include the frame's time in the start, and the masking
/// ones don't.
inline double start_in_frame(const ISlice& slice)
{
    const IFrame::pointer frame = slice.frame();
    const ITrace::shared_vector traces = frame->traces();
    return traces && !traces->empty() ? slice.start() - frame->time() : slice.start();
}

/// A channel's entry in a slice's activity; 0 with uncertainty 0 if it has none.
inline ISlice::value_t activity_of(const ISlice::map_t& activity, int channel_ident)
{
    const auto found = activity.find(channel_ident);
    return found == activity.end() ? ISlice::value_t() : found->second;
}

} // namespace Ostrel::Aux
