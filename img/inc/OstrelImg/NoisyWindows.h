#pragma once

#include "OstrelIface/IFrame.h"
#include "OstrelUtil/Logging.h"

#include <span>
#include <unordered_map>
#include <vector>

/// The search of one wire plane for stretches of time in which wide patches of channels are above threshold.
///
/// Time is cut into bins, and a cell is one channel (a row) in one bin. A region is a run of neighbouring
/// rows that are above their thresholds in one bin. A bin whose regions cover enough rows makes a record,
/// records that follow closely make a run, and a run that passes the cuts is a noisy window.
namespace Ostrel::Img::NoisyWindows {

/// A plane's samples as an array of channels by ticks, of which only one row at a time ever exists.
class Rows {
public:
    /// Column 0 is the tick `tick0`. Traces of one channel add up; those of other channels are ignored.
    Rows(const ITrace::vector& traces, std::vector<int> channels, int tick0, int nticks);

    int size() const { return static_cast<int>(m_channels.size()); }
    int nticks() const { return m_nticks; }
    int channel(int row) const { return m_channels[row]; }

    /// Valid until the next call.
    std::span<const float> samples(int row);

private:
    std::vector<int> m_channels;
    int m_tick0;
    int m_nticks;
    std::unordered_map<int, ITrace::vector> m_channel_traces;
    std::vector<float> m_buffer;
};

/// One plane's values of the `FrameQualityTagging` keys of these names.
struct Cuts {
    int nrebin;
    int length_cut;
    int time_cut;
    int ch_threshold;
    int n_cover_cut1;
    int n_fire_cut1;
    int n_cover_cut2;
    int n_fire_cut2;
    float fire_threshold;
    int n_cover_cut3;
    float percent_threshold;
    float threshold1;
    float threshold2;
};

/// Both bins belong to it.
struct Window {
    int first;
    int last;
};

struct Findings {
    /// In the order of time, each widened to the first empty bin of the rows that reach furthest.
    std::vector<Window> windows;
    /// The share of the cells whose content is above 0; NaN if there are no cells.
    float fired_fraction;
};

/// `thresholds` holds one for each row, in the order of the rows. The plane's index is for the log.
Findings search(Rows& rows, const std::vector<double>& thresholds, const Cuts& cuts, int plane,
                spdlog::logger& log);

} // namespace Ostrel::Img::NoisyWindows
