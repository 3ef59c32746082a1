#include "OstrelImg/NoisyWindows.h"

#include "OstrelAux/FrameTools.h"
#include "OstrelUtil/Exceptions.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <numeric>

namespace Ostrel::Img::NoisyWindows {

namespace {

/// The regions of one bin, gathered as its rows above threshold are met in ascending order.
class Regions {
public:
    explicit Regions(int length_cut) : m_length_cut(length_cut) {}

    void add(int row)
    {
        if (row != m_open_end) {
            close();
            m_open_start = row;
        }
        m_open_end = row + 1;
    }

    /// Ends the open region, which counts if it is long enough.
    void close()
    {
        const int length = m_open_end - m_open_start;
        if (length > std::max(m_length_cut, 0)) {
            m_start = empty() ? m_open_start : m_start;
            m_end = m_open_end;
            m_covered += length;
        }
        m_open_start = m_open_end;
    }

    bool empty() const { return m_covered == 0; }
    int covered() const { return m_covered; }
    /// The rows from the start of the first to the end of the last.
    int span() const { return m_end - m_start; }

private:
    int m_length_cut;
    int m_open_start = 0;
    int m_open_end = 0;
    int m_start = 0;
    int m_end = 0;
    int m_covered = 0;
};

struct Record {
    int time;
    /// The span of the bin's regions, and the share of it that they cover.
    int ncover;
    float percentage;

    /// The cuts are on this product, which rounding can put just beside the whole number that it stands for.
    float covered() const { return static_cast<float>(ncover) * percentage; }
};

/// Records that follow each other closely. The first run of a plane starts at bin 0.
struct RecordRun {
    int start_time = 0;
    int prev_time = -1;
    int n_cover = 0;
    int n_fire = 0;
    int64_t acc_total = 0;
    int64_t acc_fire = 0;

    void add(const Record& record, int nrows, const Cuts& cuts)
    {
        const float covered = record.covered();
        if (record.ncover > cuts.n_cover_cut3 &&
            (record.percentage > cuts.percent_threshold || covered > cuts.threshold1)) {
            ++n_cover;
        }
        if (covered > cuts.threshold2) {
            ++n_fire;
            acc_total += nrows;
            acc_fire = static_cast<int64_t>(static_cast<float>(acc_fire) + covered);
        }
        prev_time = record.time;
    }

    bool passes(const Cuts& cuts) const
    {
        const bool dense = static_cast<float>(acc_fire) > static_cast<float>(acc_total) * cuts.fire_threshold;
        return (n_cover >= cuts.n_cover_cut1 && n_fire >= cuts.n_fire_cut1) ||
               (n_cover >= cuts.n_cover_cut2 && n_fire >= cuts.n_fire_cut2 && dense);
    }
};

/// The sum of the bin's samples, in single precision; 0 outside the row.
float cell_content(std::span<const float> samples, int64_t bin, int nrebin)
{
    const auto column = [&](int64_t edge) {
        return samples.begin() + std::clamp<int64_t>(edge * nrebin, 0, std::ssize(samples));
    };
    return std::accumulate(column(bin), column(bin + 1), 0.0f);
}

/// Enters a row in the regions of the bins where it is above the threshold, and counts its cells above 0.
int scan_row(std::span<const float> samples, int row, float threshold, int nrebin, std::span<Regions> regions)
{
    // Empty cells can be passed over, unless the threshold is below even them.
    const std::vector<Waveform::Run> runs =
        threshold < 0 ? std::vector<Waveform::Run>{{0, samples.size()}} : Waveform::nonzero_runs(samples);
    int nfired = 0;
    size_t bin = 0;
    for (const Waveform::Run& run : runs) {
        for (bin = std::max(bin, run.begin / nrebin); bin * nrebin < run.end && bin < regions.size(); ++bin) {
            const float content = cell_content(samples, bin, nrebin);
            nfired += content > 0;
            if (content > threshold) {
                regions[bin].add(row);
            }
        }
    }
    return nfired;
}

struct Survey {
    std::vector<Record> records;
    int64_t nfired = 0;
};

Survey survey(Rows& rows, const std::vector<double>& thresholds, int nbins, const Cuts& cuts)
{
    Survey result;
    std::vector<Regions> regions(nbins, Regions(cuts.length_cut));
    for (int row = 0; nbins > 0 && row < rows.size(); ++row) {
        const auto threshold = static_cast<float>(thresholds[row]);
        // The last row ends every region and belongs to none.
        const float limit = row + 1 < rows.size() ? threshold : std::numeric_limits<float>::infinity();
        result.nfired += scan_row(rows.samples(row), row, limit, cuts.nrebin, regions);
    }
    for (int bin = 0; bin < nbins; ++bin) {
        Regions& found = regions[bin];
        found.close();
        if (found.empty()) {
            continue;
        }
        const Record record{bin, found.span(),
                            static_cast<float>(found.covered()) / static_cast<float>(found.span())};
        if (record.covered() > static_cast<float>(cuts.ch_threshold)) {
            result.records.push_back(record);
        }
    }
    return result;
}

std::vector<Window> noisy_runs(const std::vector<Record>& records, int nrows, const Cuts& cuts, int plane,
                               spdlog::logger& log)
{
    std::vector<Window> windows;
    RecordRun run;
    const auto finish_run = [&](const char* label) {
        if (run.passes(cuts)) {
            log.debug("{}{}: {}, {}, {}, {}", label, plane, run.n_cover, run.n_fire, run.start_time,
                      run.prev_time);
            windows.push_back({run.start_time, run.prev_time});
        }
    };
    for (const Record& record : records) {
        if (record.time - run.prev_time > cuts.time_cut) {
            finish_run("");
            run = {.start_time = record.time};
        }
        run.add(record, nrows, cuts);
    }
    finish_run("Plane ");
    return windows;
}

/// From `bin` itself on, in the direction of `step`.
int first_empty_bin(std::span<const float> samples, int bin, int step, int nrebin)
{
    while (cell_content(samples, bin, nrebin) > 0) {
        bin += step;
    }
    return bin;
}

std::vector<Window> widened(const std::vector<Window>& windows, Rows& rows, int nbins, int nrebin)
{
    std::vector<Window> wide = windows;
    for (int row = 0; !windows.empty() && row < rows.size(); ++row) {
        const std::span<const float> samples = rows.samples(row);
        for (size_t i = 0; i < windows.size(); ++i) {
            wide[i].first = std::min(wide[i].first, first_empty_bin(samples, windows[i].first, -1, nrebin));
            wide[i].last = std::max(wide[i].last, first_empty_bin(samples, windows[i].last, +1, nrebin));
        }
    }
    for (Window& window : wide) {
        window = {std::max(window.first, 0), std::min(window.last, nbins - 1)};
    }
    return wide;
}

} // namespace

Rows::Rows(const ITrace::vector& traces, std::vector<int> channels, int tick0, int nticks)
    : m_channels(std::move(channels)), m_tick0(tick0), m_nticks(nticks)
{
    for (const ITrace::pointer& trace : traces) {
        m_channel_traces[trace->channel()].push_back(trace);
    }
}

std::span<const float> Rows::samples(int row)
{
    const ITrace::vector& traces = m_channel_traces[channel(row)];
    // Most often a single trace holds the whole row, and is read where it lies.
    if (traces.size() == 1) {
        const ITrace::ChargeSequence& charge = traces.front()->charge();
        const int64_t offset = int64_t{m_tick0} - traces.front()->tbin();
        if (offset >= 0 && offset + m_nticks <= std::ssize(charge)) {
            return std::span(charge).subspan(offset, m_nticks);
        }
    }
    m_buffer.assign(m_nticks, 0.0f);
    Aux::fill(m_buffer, traces, std::span(m_channels).subspan(row, 1), m_tick0);
    return m_buffer;
}

Findings search(Rows& rows, const std::vector<double>& thresholds, const Cuts& cuts, int plane,
                spdlog::logger& log)
{
    if (std::ssize(thresholds) != rows.size()) {
        raise<ValueError>("%d thresholds were given for %d rows: give one for each row", thresholds.size(),
                          rows.size());
    }
    const int nbins = rows.nticks() / cuts.nrebin;
    const auto [records, nfired] = survey(rows, thresholds, nbins, cuts);
    const std::vector<Window> windows = noisy_runs(records, rows.size(), cuts, plane, log);
    const int64_t ncells = int64_t{nbins} * rows.size();
    return {widened(windows, rows, nbins, cuts.nrebin),
            static_cast<float>(nfired) / static_cast<float>(ncells)};
}

} // namespace Ostrel::Img::NoisyWindows
