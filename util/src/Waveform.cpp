#include "OstrelUtil/Waveform.h"

#include <algorithm>
#include <bit>
#include <cstdint>

namespace Ostrel::Waveform {

namespace {

constexpr size_t block_size = 64;

/// Has no branch, so that it compiles to vector instructions.
bool all_zero(std::span<const float, block_size> block)
{
    constexpr uint32_t sign_bit = 1u << 31;
    uint32_t bits = 0;
    for (const float sample : block) {
        bits |= std::bit_cast<uint32_t>(sample);
    }
    return (bits & ~sign_bit) == 0;
}

} // namespace

Run samples_within(const TickRange& ticks, int tbin, size_t nsamples)
{
    const auto index = [&](int64_t tick) -> size_t { return std::clamp<int64_t>(tick - tbin, 0, nsamples); };
    return {index(ticks.first), index(std::max(ticks.first, ticks.second))};
}

size_t find_nonzero(std::span<const float> samples, size_t from)
{
    size_t index = std::min(from, samples.size());
    while (samples.size() - index >= block_size && all_zero(samples.subspan(index).first<block_size>())) {
        index += block_size;
    }
    while (index < samples.size() && samples[index] == 0) {
        ++index;
    }
    return index;
}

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
