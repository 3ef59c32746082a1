#pragma once

#include <map>
#include <span>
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

/// The samples from the index `begin` up to, but without, `end`.
struct Run {
    size_t begin;
    size_t end;

    size_t size() const { return end - begin; }
    bool operator==(const Run&) const = default;
};

/// Of `nsamples` samples, the first at the tick `tbin`, those that lie within the ticks. May be empty.
Run samples_within(const TickRange& ticks, int tbin, size_t nsamples);

/// The index of the first sample from `from` on that is not zero (as NaN is not), else the number of samples.
size_t find_nonzero(std::span<const float> samples, size_t from = 0);

/// Each longest stretch of samples that are not zero, in order.
std::vector<Run> nonzero_runs(std::span<const float> samples);

} // namespace Ostrel::Waveform
