#pragma once

#include "OstrelIface/IFrame.h"

#include <span>
#include <string>

namespace Ostrel::Aux {

/// The traces under a tag, in the order of its list, which its summary follows too; with the empty tag, all
/// the frame's traces. Raises `ValueError` if the list points outside the frame's traces.
ITrace::vector tagged_traces(const IFrame::pointer& frame, const IFrame::tag_t& tag);

/// Adds the traces' samples to an array that holds a row for each of the channels, one row after the other,
/// with the tick `tick0` in column 0. Other channels and ticks are ignored; traces of one channel add up.
void fill(std::span<float> array, const ITrace::vector& traces, std::span<const int> channels, int tick0);

/// One line on the frame's ident, tags and masks.
std::string taginfo(const IFrame::pointer& frame);

} // namespace Ostrel::Aux
