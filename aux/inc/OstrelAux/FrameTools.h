#pragma once

#include "OstrelIface/IFrame.h"

#include <string>

namespace Ostrel::Aux {

/// The traces under a tag, in the order of its list, which its summary follows too; with the empty tag, all
/// the frame's traces. Raises `ValueError` if the list points outside the frame's traces.
ITrace::vector tagged_traces(const IFrame::pointer& frame, const IFrame::tag_t& tag);

/// One line on the frame's ident, tags and masks.
std::string taginfo(const IFrame::pointer& frame);

} // namespace Ostrel::Aux
