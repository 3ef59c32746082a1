/*
 * The search for noisy windows is checked against a slow version that reads each cell of a dense
 * array. Random planes and cuts go to both, and windows and fired fraction must agree exactly. In
 * the slow version content sums the ticks of a bin, record judges a single bin, and windows
 * strings such bins into runs, tests them and widens those that pass.
 */
#include "OstrelImg/NoisyWindows.h"
#include "OstrelTesting/Frames.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <optional>
#include <random>

namespace Ostrel {
namespace {

using namespace Img::NoisyWindows;
using Bins = std::vector<std::pair<int, int>>;

/// The search done the slow way: on a whole array, bin after bin, reading every cell.
struct DenseSearch {
    // Indexed by row, then by tick. At least one row is needed, since nticks reads the first.
    std::vector<std::vector<float>> array;
    std::vector<double> thresholds;
    Cuts cuts;

    int nrows() const { return static_cast<int>(array.size()); }
    int nticks() const { return static_cast<int>(array[0].size()); }
    // Ticks left over at the end make no bin: 23 ticks at 5 per bin give 4 bins.
    int nbins() const { return nticks() / cuts.nrebin; }

    float content(int row, int bin) const
    {
        float sum = 0;
        for (int column = bin * cuts.nrebin; column < (bin + 1) * cuts.nrebin; ++column) {
            // Columns outside the array count as 0, which is what ends the loops in widened at the
            // borders.
            sum += 0 <= column && column < nticks() ? array[row][column] : 0;
        }
        return sum;
    }

    /// The span of the bin's regions and the share of it that they cover.
    std::optional<std::pair<int, float>> record(int bin) const
    {
        std::optional<int> first;
        int open = -1, end = 0;
        float covered = 0;
        // A region ends at the first row that isn't above its threshold, or at the last row, which
        // is itself not counted. With ten rows, of which 6 to 9 are above, the length is 9 - 6 =
        // 3. A region that would open on the last row is lost.
        for (int row = 0; row < nrows(); ++row) {
            const bool above = content(row, bin) > static_cast<float>(thresholds[row]);
            if (open < 0) {
                open = above ? row : -1;
            } else if (!above || row == nrows() - 1) {
                if (row - open > cuts.length_cut) {
                    first = first.value_or(open);
                    end = row;
                    covered += row - open;
                }
                open = -1;
            }
        }
        if (!first) {
            return {};
        }
        // A region closes on a later row than it opened, so the span is at least 1. Regions from 2
        // to 5 and from 8 to 12 give a span of 10 and a share of 7 / 10.
        const int span = end - *first;
        return span * (covered / span) > cuts.ch_threshold ? std::optional(std::pair(span, covered / span))
                                                           : std::nullopt;
    }

    // Each row starts from the original borders and walks outwards while its content is positive,
    // and the furthest row wins. The first bin that isn't positive is included: with content in
    // bins 10, 9 and 8 and first at 10, low becomes 7.
    std::pair<int, int> widened(int first, int last) const
    {
        int low = first, high = last;
        for (int row = 0; row < nrows(); ++row) {
            for (int bin = first; content(row, bin) > 0; --bin) {
                low = std::min(low, bin - 1);
            }
            for (int bin = last; content(row, bin) > 0; ++bin) {
                high = std::max(high, bin + 1);
            }
        }
        return {std::max(low, 0), std::min(high, nbins() - 1)};
    }

    Bins windows() const
    {
        Bins found;
        // The first run begins at bin 0. With a time_cut of 3, a first record in bin 2 isn't
        // beyond -1 + 3 and so leaves the start at 0.
        int start = 0, previous = -1, ncover = 0, nfire = 0, fired = 0;
        const auto test_run = [&] {
            // The second way to pass has cuts of its own and also asks for enough fired rows per
            // firing bin. If both cuts of the first way are 0, even a run without any record
            // passes.
            if ((ncover >= cuts.n_cover_cut1 && nfire >= cuts.n_fire_cut1) ||
                (ncover >= cuts.n_cover_cut2 && nfire >= cuts.n_fire_cut2 &&
                 fired > nfire * nrows() * cuts.fire_threshold)) {
                found.push_back(widened(start, previous));
            }
        };
        for (int bin = 0; bin < nbins(); ++bin) {
            const auto current = record(bin);
            if (!current) {
                continue;
            }
            if (bin > previous + cuts.time_cut) {
                test_run();
                start = bin;
                ncover = nfire = fired = 0;
            }
            const auto [span, share] = *current;
            ncover += span > cuts.n_cover_cut3 &&
                      (share > cuts.percent_threshold || span * share > cuts.threshold1);
            if (span * share > cuts.threshold2) {
                ++nfire;
                // The sum is cut to a whole number at each step, so the order and the conversion
                // matter for the result.
                fired = static_cast<int>(fired + span * share);
            }
            previous = bin;
        }
        // Within the loop a run is tested only when the next one begins, so the last is still open
        // here.
        test_run();
        return found;
    }

    float fired_fraction() const
    {
        float fired = 0;
        for (int cell = 0; cell < nrows() * nbins(); ++cell) {
            fired += content(cell / nbins(), cell % nbins()) > 0;
        }
        return fired / (nrows() * nbins());
    }
};

// The seed is fixed, so the trial number in a failure message is enough to find the same plane
// again.
TEST(NoisyWindows, AgreesWithADenseSearchOnRandomPlanes)
{
    std::mt19937 engine(1);
    const auto draw = [&](int low, int high) { return low + static_cast<int>(engine() % (high - low + 1)); };
    size_t nwindows = 0;

    for (int trial = 0; trial < 400; ++trial) {
        const int nrows = draw(1, 30), nticks = draw(20, 200), tick0 = draw(-50, 50);
        // Items of a braced list are evaluated from left to right, so the cuts are drawn in a
        // fixed order.
        DenseSearch dense{std::vector(nrows, std::vector<float>(nticks)),
                          {},
                          {draw(1, 5), draw(-1, 3), draw(0, 4), draw(0, 5), draw(0, 5), draw(0, 5),
                           draw(0, 2), draw(0, 2), draw(0, 9) / 10.0f, draw(0, 12), draw(5, 10) / 10.0f,
                           draw(0, 15) * 1.0f, draw(0, 10) * 1.0f}};
        for (int patch = draw(0, 12); patch > 0; --patch) {
            const int top = draw(-5, nrows), bottom = std::min(top + draw(1, 25), nrows),
                      left = draw(-5, nticks);
            for (int row = std::max(top, 0); row < bottom; ++row) {
                // Drawn anew for each row, which gives the patches a ragged right edge.
                const int right = std::min(left + draw(8, 14), nticks);
                for (int column = std::max(left, 0); column < right; ++column) {
                    // Small whole numbers add up exactly as floats, whatever the order, which
                    // allows the exact comparisons below.
                    dense.array[row][column] = draw(-1, 6);
                }
            }
        }

        // A row comes either within a longer trace or in two pieces.
        ITrace::vector traces;
        for (int row = 0; const std::vector<float>& samples : dense.array) {
            dense.thresholds.push_back(draw(-1, 20) / 4.0);
            if (draw(0, 1)) {
                // The 99 at either end lies just outside the searched ticks, so reading one tick
                // too far would show in the result.
                std::vector<float> padded(nticks + 2, 99);
                std::ranges::copy(samples, padded.begin() + 1);
                traces.push_back(Testing::make_trace(row, tick0 - 1, padded));
            } else {
                // The later piece goes in first, so the search can't rely on traces being ordered
                // in time. At least 20 ticks make the split at 9 valid.
                traces.push_back(Testing::make_trace(row, tick0 + 9, {samples.begin() + 9, samples.end()}));
                traces.push_back(Testing::make_trace(row, tick0, {samples.begin(), samples.begin() + 9}));
            }
            ++row;
        }
        std::vector<int> channels(nrows);
        std::iota(channels.begin(), channels.end(), 0);
        Rows rows(traces, channels, tick0, nticks);
        const Findings findings = search(rows, dense.thresholds, dense.cuts, 0, *Log::default_logger());

        Bins windows;
        for (const Window& window : findings.windows) {
            windows.emplace_back(window.first, window.last);
        }
        ASSERT_EQ(windows, dense.windows()) << "trial " << trial;
        ASSERT_EQ(findings.fired_fraction, dense.fired_fraction()) << "trial " << trial;
        nwindows += windows.size();
    }
    // Guards against cuts so strict that both searches agree merely by finding nothing.
    EXPECT_GT(nwindows, 200);
}

} // namespace
} // namespace Ostrel
