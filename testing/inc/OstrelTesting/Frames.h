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

/// The frame with each trace and mask entry of the channel c given to the channel `renumbering.at(c)`. With a
/// seed other than 0, the traces of every tag come in one random order of their channels, with their summary
/// entries; a trace of several tags is shared among them, as before.
std::shared_ptr<Aux::SimpleFrame> renumbered(const IFrame& frame, const std::map<int, int>& renumbering,
                                             unsigned seed = 0);

/// The filter's output. Fails the test unless that has the input's ident, time and tick.
IFrame::pointer filtered(IFrameFilter& filter, const IFrame::pointer& in);

/// Fails the test unless the frames have the same frame tags, trace objects, trace tags and summaries.
void expect_same_but_for_masks(const IFrame& in, const IFrame& out);

} // namespace Ostrel::Testing
