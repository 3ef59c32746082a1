#pragma once

#include "OstrelAux/SimpleFrame.h"
#include "OstrelIface/IFrameFilter.h"

#include <map>

namespace Ostrel::Testing {

ITrace::pointer make_trace(int channel, int tbin, ITrace::ChargeSequence samples);

/// The traces of each tag, tag after tag in name order and without summaries. Its ident, time and tick are
/// none of the defaults, and it has frame tags.
std::shared_ptr<Aux::SimpleFrame> tagged_frame(const std::map<std::string, ITrace::vector>& traces,
                                               Waveform::ChannelMaskMap masks = {});

/// The filter's output. Fails the test unless that has the input's ident, time and tick.
IFrame::pointer filtered(IFrameFilter& filter, const IFrame::pointer& in);

/// Fails the test unless the frames have the same frame tags, trace objects, trace tags and summaries.
void expect_same_but_for_masks(const IFrame& in, const IFrame& out);

} // namespace Ostrel::Testing
