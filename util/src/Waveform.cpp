/*
 * Maps tick ranges to sample indices and finds the runs of samples that aren't zero.
 */
#include "OstrelUtil/Waveform.h"

#include "OstrelUtil/Scan.h"

#include <algorithm>
#include <cstdint>

namespace Ostrel::Waveform {

// A reversed range gives an empty run; ticks 5 to 20 with `tbin` 10 and 8 samples give 0 to 8.
Run samples_within(const TickRange& ticks, int tbin, size_t nsamples)
{
    const auto index = [&](int64_t tick) -> size_t { return std::clamp<int64_t>(tick - tbin, 0, nsamples); };
    return {index(ticks.first), index(std::max(ticks.first, ticks.second))};
}

size_t find_nonzero(std::span<const float> samples, size_t from)
{
    return find_rare(samples, from, [](float sample) { return sample != 0; });
}

// The end is exclusive: samples 0, 1, 2, 0, 3 give the runs 1 to 3 and 4 to 5.
std::vector<Run> nonzero_runs(std::span<const float> samples)
{
    std::vector<Run> runs;
    for (size_t begin = find_nonzero(samples); begin < samples.size();) {
        const size_t end = std::ranges::find(samples.subspan(begin), 0.0f) - samples.begin();
        runs.push_back({begin, end});
        begin = find_nonzero(samples, end);
    }
    return runs;
}

} // namespace Ostrel::Waveform
