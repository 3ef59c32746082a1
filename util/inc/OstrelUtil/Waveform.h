#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace Ostrel::Waveform {

/// From the first tick up to, but without, the second; numbered like a trace's `tbin()`.
using TickRange = std::pair<int, int>;
using TickRangeList = std::vector<TickRange>;

/// By channel ident.
using ChannelRangeMap = std::map<int, TickRangeList>;

/// By mask name; "bad" lists where channels can't be read.
using ChannelMaskMap = std::map<std::string, ChannelRangeMap>;

} // namespace Ostrel::Waveform
