/*
 * Cuts a frame into time slices of tick_span ticks and gives them a charge and an error per
 * channel. MaskSliceBase::slice fixes the tick range, creates the slices in a SliceRow, then sums
 * samples of the active planes and sets fixed values for dummy planes and masked channels. Windows
 * and for_each_active decide from the Wiener trace and a threshold which samples are summed.
 * MaskSlicer returns the slices of a frame as one object, while MaskSlices appends them to a
 * queue. configure has to run first, since it looks up the anode that turns channel numbers into
 * channels.
 */
#include "OstrelImg/MaskSlice.h"

#include "OstrelAux/FrameTools.h"
#include "OstrelAux/PlaneTools.h"
#include "OstrelAux/SimpleFrame.h"
#include "OstrelImg/ImgData.h"
#include "OstrelImg/Ticks.h"
#include "OstrelUtil/NamedFactory.h"
#include "OstrelUtil/Scan.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <span>
#include <utility>

OSTREL_FACTORY(MaskSlicer, Ostrel::Img::MaskSlicer, Ostrel::INamed, Ostrel::IFrameSlicer,
               Ostrel::IConfigurable)
OSTREL_FACTORY(MaskSlices, Ostrel::Img::MaskSlices, Ostrel::INamed, Ostrel::IFrameSlices,
               Ostrel::IConfigurable)

namespace Ostrel {

namespace {

/// Stands for a frame in its slices, which then don't keep its samples alive.
class TracelessFrame : public Aux::SimpleFrame {
public:
    TracelessFrame(int ident, double time, double tick)
        : SimpleFrame(ident, time, ITrace::shared_vector(), tick)
    {
    }
};

} // namespace

} // namespace Ostrel

namespace Ostrel::Img {

namespace {

/// Ticks, bins or sample indices from `begin` up to, but without, `end`.
struct Range {
    size_t begin;
    size_t end;

    /// Those that lie in `other` too; its end is at or before its begin if there are none.
    Range within(const Range& other) const
    {
        // {3, 8} within {5, 20} is {5, 8}, but {0, 2} within {5, 20} is {5, 2}. Users of the
        // result must therefore compare with <, because end - begin would wrap around in size_t.
        return {std::max(begin, other.begin), std::min(end, other.end)};
    }
};

struct ChannelBins {
    IChannel::pointer channel;
    Range bins;
};

/// The three traces of one channel.
struct Signal {
    // Sample i of each of the three traces lies on tick tbin + i.
    size_t tbin;
    // The spans own nothing, so the traces must outlive the Signal. sum_active_planes holds them
    // in its vectors meanwhile.
    std::span<const float> charge;
    std::span<const float> wiener;
    /// Read sample by sample, so that a compact trace stays so.
    const ITrace& error;

    Range ticks() const { return {tbin, tbin + charge.size()}; }
};

Range ticks_covered(const ITrace::vector& traces)
{
    // The start value is inside out, so the first trace replaces both ends: [100, 150) and [120,
    // 300) give [100, 300). Without traces it would be returned as it is, which is why slice
    // returns early when there are none.
    Range ticks{std::numeric_limits<size_t>::max(), 0};
    for (const ITrace::pointer& trace : traces) {
        const size_t tbin = first_tick(*trace);
        ticks = {std::min(ticks.begin, tbin), std::max(ticks.end, tbin + trace->size())};
    }
    return ticks;
}

// The traces are paired by their position in three lists, and this checks that a triple really
// shares channel and start. The lengths are compared later, in signal_of, and so only for channels
// of active planes.
void require_aligned(const ITrace& charge, const ITrace& wiener, const ITrace& error)
{
    if (charge.tbin() != wiener.tbin() || charge.channel() != wiener.channel()) {
        raise<RuntimeError>("tbin != wiener_trace->tbin() || chid != wiener_trace->channel()");
    }
    if (charge.tbin() != error.tbin() || charge.channel() != error.channel()) {
        raise<RuntimeError>("tbin != err_trace->tbin() || chid != err_trace->channel()");
    }
}

Signal signal_of(const ITrace& charge, const ITrace& wiener, const ITrace& error)
{
    const Signal signal{first_tick(charge), charge.charge(), wiener.charge(), error};
    if (signal.charge.size() != signal.wiener.size() || signal.charge.size() != signal.error.size()) {
        raise<RuntimeError>("charge.size() != wiener_charge.size() || charge.size() != error.size()");
    }
    return signal;
}

bool contains(const std::vector<int>& planes, int plane)
{
    return std::ranges::find(planes, plane) != planes.end();
}

/// Whether a sample counts: its Wiener value is above the threshold, or its charge is the tail of a signal in
/// the window before or after its own, whose mean Wiener values are `q_prev` and `q_next`.
bool thresholding(double q_wiener, double q_gauss, double q_prev, double q_next, double threshold)
{
    // With a threshold of 30 and a neighbouring mean of 60, a sample with a Wiener value of 10
    // counts if its charge is above 20: 25 does, 15 does not. A mean equal to the threshold is not
    // enough.
    const auto is_tail_of = [&](double q_window) { return q_window > threshold && q_gauss > q_window / 3.0; };
    return q_wiener > threshold || is_tail_of(q_next) || is_tail_of(q_prev);
}

/// A Wiener trace in windows of `width` samples. They are counted from its first sample, so they need not
/// line up with the slices.
class Windows {
public:
    // The width must be at least 1, as candidates divides by it.
    Windows(std::span<const float> wiener, size_t width, double threshold)
        : m_wiener(wiener), m_width(width), m_threshold(threshold)
    {
    }

    Range samples(size_t window) const
    {
        // With 10 samples and a width of 4, window 2 is cut short to [8, 10), and window 3 becomes
        // [12, 10), which has its begin past its end.
        return {window * m_width, std::min((window + 1) * m_width, m_wiener.size())};
    }

    /// What a window shows to its neighbours. The first never shows anything.
    double mean(size_t window) const
    {
        const auto [begin, end] = samples(window);
        // The second test catches the window after the last one, which for_each_active asks for,
        // and keeps the division below from a count of zero.
        if (window == 0 || begin >= end) {
            return 0;
        }
        // The 0.0 makes the sum a double. A short last window is divided by its own number of
        // samples, not by the width.
        return std::accumulate(m_wiener.begin() + begin, m_wiener.begin() + end, 0.0) / (end - begin);
    }

    /// The runs of windows in which samples may count, apart from each other and in ascending order.
    ///
    /// No mean exceeds the largest of its samples, so those are the windows with a sample above the threshold
    /// and their neighbours. Below a threshold of 0, even the missing neighbours at the ends count as signal.
    std::vector<Range> candidates() const
    {
        // Rounded up, so that a short last window is included: 10 samples with a width of 4 make 3
        // windows.
        const Range all{0, (m_wiener.size() + m_width - 1) / m_width};
        if (m_threshold < 0) {
            return {all};
        }
        const auto above = [cut = float_at_or_below(m_threshold)](float q) { return q > cut; };
        std::vector<Range> runs;
        for (size_t found = find_rare(m_wiener, 0, above); found < m_wiener.size();) {
            const size_t window = found / m_width;
            const Range run = all.within({before(window), window + 2});
            // Runs that overlap or touch are joined, so no window is visited twice. A hit in
            // window 5 gives [4, 7); a hit in window 8 gives [7, 10) and extends that run to [4,
            // 10), whereas a hit in window 9 would start a new one, [8, 11).
            if (runs.empty() || runs.back().end < run.begin) {
                runs.push_back(run);
            }
            runs.back().end = run.end;
            // One hit is enough to select a window, so the search goes on after its end. That also
            // makes the hits, and with them the runs, come in ascending order.
            found = find_rare(m_wiener, samples(window).end, above);
        }
        return runs;
    }

    // Window 0 gets itself, as 0 - 1 would wrap around. Its mean is 0, so it acts like a missing
    // neighbour.
    static size_t before(size_t window) { return window > 0 ? window - 1 : 0; }

private:
    /// Every float that exceeds `value`, which is 0 or more, exceeds the result too.
    static float float_at_or_below(double value)
    {
        // The cap keeps the cast within the range of float, outside which its result would be
        // undefined.
        const float nearest = static_cast<float>(std::min<double>(value, std::numeric_limits<float>::max()));
        // The cast may round up: 0.1 becomes a float slightly above 0.1. A sample of just that
        // value exceeds the double threshold but not the rounded one, and would be missed without
        // the step down to the next smaller float.
        return nearest > value ? std::nextafter(nearest, 0.0f) : nearest;
    }

    std::span<const float> m_wiener;
    size_t m_width;
    double m_threshold;
};

/// Calls `visit` with the index of each sample that counts, in ascending order.
template <typename Visit>
void for_each_active(const Signal& signal, size_t tick_span, double threshold, Visit visit)
{
    // The runs are only a preselection, made from Wiener values alone; thresholding below has the
    // last word on each sample.
    const Windows windows(signal.wiener, tick_span, threshold);
    const std::vector<Range> runs = windows.candidates();
    // The charge is read only in these few places. Asked for together, they cost one wait for memory, not one
    // each.
    for (const Range& run : runs) {
        for (size_t window = run.begin; window < run.end; ++window) {
            __builtin_prefetch(&signal.charge[windows.samples(window).begin]);
        }
    }
    for (const Range& run : runs) {
        // The means slide along with the window, so each is computed once per run. They are set up
        // anew for each run, because the windows between two runs are skipped.
        double q_prev = windows.mean(Windows::before(run.begin));
        double q_own = windows.mean(run.begin);
        for (size_t window = run.begin; window < run.end; ++window) {
            const double q_next = windows.mean(window + 1);
            const auto [begin, end] = windows.samples(window);
            for (size_t qind = begin; qind < end; ++qind) {
                if (thresholding(signal.wiener[qind], signal.charge[qind], q_prev, q_next, threshold)) {
                    visit(qind);
                }
            }
            q_prev = std::exchange(q_own, q_next);
        }
    }
}

} // namespace

/// The slices that cover a range of ticks, while they are being filled.
class MaskSliceBase::SliceRow {
public:
    // Bins are counted from tick 0 of the frame, not from the start of the range, and rounded
    // outwards: ticks [10, 25) with a span of 4 give bins [2, 7). The first and last slice can
    // thus reach beyond the range, here down to tick 8 and up to tick 28.
    SliceRow(const IFrame& frame, Range ticks, size_t tick_span)
        : m_ticks(ticks),
          m_tick_span(tick_span), m_bins{ticks.begin / tick_span, (ticks.end + tick_span - 1) / tick_span}
    {
        const auto tlframe = std::make_shared<TracelessFrame>(frame.ident(), frame.time(), frame.tick());
        for (size_t bin = m_bins.begin; bin < m_bins.end; ++bin) {
            // The bin number serves as the slice's ident, and its start is a time counted from
            // tick 0 of the frame. All slices of the row share the one traceless frame.
            m_slices.push_back(std::make_shared<Data::Slice>(
                tlframe, static_cast<int>(bin), bin * tick_span * frame.tick(), tick_span * frame.tick()));
        }
    }

    const Range& ticks() const { return m_ticks; }
    const Range& bins() const { return m_bins; }
    // The result points to the same slice objects that the row fills, so it should be taken once
    // the filling is done.
    ISlice::vector slices() const { return {m_slices.begin(), m_slices.end()}; }

    bool covers(const Range& ticks) const
    {
        // An empty trace has no tick that could stick out, so it passes wherever it starts.
        return ticks.begin == ticks.end || (m_ticks.begin <= ticks.begin && ticks.end <= m_ticks.end);
    }

    /// The bins that a mask's range marks, which include the one in which its end tick lies.
    Range bins_touched(const Waveform::TickRange& range) const
    {
        const auto [first, end] = range;
        // A mask that ends before tick 0 marks nothing. It must be caught here, since dividing a
        // negative int by a size_t would give a huge bin number.
        if (end < 0) {
            return {};
        }
        // With a span of 4, a mask from 5 to 8 gives bins [1, 3): the end tick 8 lies in bin 2, so
        // that bin is marked too. A negative start is moved to 0 first.
        return m_bins.within({std::max(first, 0) / m_tick_span, end / m_tick_span + 1});
    }

    /// Adds the samples that count, of those in the tick range.
    void sum(const IChannel::pointer& channel, const Signal& signal, double threshold)
    {
        // The entry of the current bin is kept until a sample passes entry_end, which saves a
        // lookup per sample and relies on the ascending order of for_each_active. With a span of
        // 4, tick 9 looks up bin 2 and sets the end to 12, ticks 10 and 11 reuse the entry, and
        // tick 12 looks up bin 3.
        ISlice::value_t* entry = nullptr;
        size_t entry_end = 0;
        for_each_active(signal, m_tick_span, threshold, [&](size_t qind) {
            const size_t tick = signal.tbin + qind;
            // Samples outside the range are dropped even if their bin has a slice. This also keeps
            // the bin valid for at, which does not check it.
            if (tick < m_ticks.begin || tick >= m_ticks.end) {
                return;
            }
            if (tick >= entry_end) {
                const size_t bin = tick / m_tick_span;
                // An entry is asked for only when a sample counts, so a channel without such
                // samples in a bin gets none from this pass.
                entry = &at(bin).entry(channel);
                entry_end = (bin + 1) * m_tick_span;
            }
            *entry += {signal.charge[qind], signal.error.sample(qind)};
        });
    }

    /// Gives the channels a fixed value in their bins. It goes slice by slice, which keeps each in the cache.
    void assign(const std::vector<ChannelBins>& channels, double charge, double error)
    {
        const ISlice::value_t value(static_cast<float>(charge), static_cast<float>(error));
        // The marks are sorted by first bin, then swept: each joins current at its begin and
        // leaves at its end. Marks [2, 5) and [3, 4) make bin 2 assign the first, bin 3 both and
        // bin 4 the first again. Empty ranges must stay out, since their begin may lie outside the
        // row.
        std::vector<std::vector<const ChannelBins*>> starting(m_slices.size());
        for (const ChannelBins& marked : channels) {
            if (marked.bins.begin < marked.bins.end) {
                starting[marked.bins.begin - m_bins.begin].push_back(&marked);
            }
        }
        std::vector<const ChannelBins*> current;
        for (size_t bin = m_bins.begin; bin < m_bins.end; ++bin) {
            std::erase_if(current, [bin](const ChannelBins* marked) { return marked->bins.end == bin; });
            std::ranges::copy(starting[bin - m_bins.begin], std::back_inserter(current));
            // A channel with overlapping masks is counted once per mask. It is then assigned the
            // same value again, which changes nothing.
            at(bin).expect(current.size());
            for (const ChannelBins* marked : current) {
                at(bin).assign(marked->channel, value);
            }
        }
    }

private:
    // Takes a bin number counted from tick 0 of the frame, which must lie in m_bins.
    Data::Slice& at(size_t bin) { return *m_slices[bin - m_bins.begin]; }

    Range m_ticks;
    size_t m_tick_span;
    Range m_bins;
    std::vector<std::shared_ptr<Data::Slice>> m_slices;
};

MaskSliceBase::MaskSliceBase() : Aux::Logger("MaskSlice", "img") {}

Configuration MaskSliceBase::default_configuration() const
{
    Configuration cfg;
    cfg["anode"] = "";
    cfg["tick_span"] = m_tick_span;
    cfg["wiener_tag"] = m_wiener_tag;
    cfg["charge_tag"] = m_charge_tag;
    cfg["error_tag"] = m_error_tag;
    cfg["active_planes"] = json_array(std::vector{0, 1, 2});
    cfg["dummy_planes"] = Json::arrayValue;
    cfg["masked_planes"] = Json::arrayValue;
    cfg["dummy_charge"] = m_dummy_charge;
    cfg["dummy_error"] = m_dummy_error;
    cfg["masked_charge"] = m_masked_charge;
    cfg["masked_error"] = m_masked_error;
    cfg["nthreshold"] = json_array(m_nthreshold);
    cfg["default_threshold"] = json_array(m_default_threshold);
    cfg["min_tbin"] = m_min_tbin;
    cfg["max_tbin"] = m_max_tbin;
    return cfg;
}

void MaskSliceBase::configure(const Configuration& cfg)
{
    m_anode = Factory::lookup_tn<IAnodePlane>(get<std::string>(cfg, "anode"));
    m_tick_span = get_at_least(cfg, "tick_span", m_tick_span, 1);
    m_wiener_tag = get(cfg, "wiener_tag", m_wiener_tag);
    m_charge_tag = get(cfg, "charge_tag", m_charge_tag);
    m_error_tag = get(cfg, "error_tag", m_error_tag);
    m_dummy_charge = get(cfg, "dummy_charge", m_dummy_charge);
    m_dummy_error = get(cfg, "dummy_error", m_dummy_error);
    log->debug("double dummy_error = {}", m_dummy_error);
    m_masked_charge = get(cfg, "masked_charge", m_masked_charge);
    m_masked_error = get(cfg, "masked_error", m_masked_error);
    m_min_tbin = get_at_least(cfg, "min_tbin", m_min_tbin, 0);
    // The lower bound is the m_min_tbin just read, so the order of these two lines matters.
    m_max_tbin = get_at_least(cfg, "max_tbin", m_max_tbin, m_min_tbin);
    read_planes(cfg);
    // Comes after read_planes, because it checks the thresholds against the active planes.
    read_thresholds(cfg);
}

void MaskSliceBase::read_planes(const Configuration& cfg)
{
    const auto read = [&](const std::string& role, std::vector<int>& planes) {
        planes = get(cfg, role + "_planes", planes);
        for (const int plane : planes) {
            log->debug("{} planes: {}", role, plane);
        }
    };
    read("active", m_active_planes);
    read("dummy", m_dummy_planes);
    read("masked", m_masked_planes);
}

void MaskSliceBase::read_thresholds(const Configuration& cfg)
{
    const auto read = [&](const std::string& key, std::vector<double>& by_plane) {
        by_plane = get(cfg, key, by_plane);
        for (const int plane : m_active_planes) {
            // The lists are indexed by plane number, not by position among the active planes:
            // active planes 0 and 2 need three entries. Checking here makes a short list fail at
            // configuration instead of at the first trace that needs it.
            if (plane < 0 || plane >= std::ssize(by_plane)) {
                raise<ValueError>("\"%s\" has no entry for plane %d: add one, or take the plane out of "
                                  "\"active_planes\"",
                                  key, plane);
            }
        }
    };
    read("nthreshold", m_nthreshold);
    read("default_threshold", m_default_threshold);
}

ISlice::vector MaskSliceBase::slice(const IFrame::pointer& frame)
{
    log->debug("call={} input frame: {}", m_count++, Log::lazy(Aux::taginfo, frame));
    const ITrace::vector charge_traces = Aux::tagged_traces(frame, m_charge_tag);
    // Without charge traces there are no slices at all, not even for dummy or masked channels.
    if (charge_traces.empty()) {
        log->debug("no traces {} from frame {}", m_charge_tag, frame->ident());
        return {};
    }

    // Both limits at 0 mean that the charge traces set the range. Otherwise it is the same for
    // every frame: 0 and 100 with a tick span of 4 give 25 slices.
    const Range ticks = m_min_tbin == 0 && m_max_tbin == 0
                            ? ticks_covered(charge_traces)
                            : Range{static_cast<size_t>(m_min_tbin), static_cast<size_t>(m_max_tbin)};
    SliceRow row(*frame, ticks, m_tick_span);
    // Each of these overrides the ones before it.
    sum_active_planes(frame, charge_traces, row);
    fill_dummy_planes(row);
    fill_masked_planes(*frame, row);

    ISlice::vector slices = row.slices();
    log->debug("nslices={} from ntraces={}, tbin=[{}, {}]", slices.size(), charge_traces.size(), ticks.begin,
               ticks.end);
    return slices;
}

ITrace::vector MaskSliceBase::matching_traces(const IFrame::pointer& frame, const std::string& tag,
                                              size_t ncharge, const std::string& complaint) const
{
    ITrace::vector traces = Aux::tagged_traces(frame, tag);
    // The traces are matched by index afterwards, so the lists must be equally long.
    if (traces.size() != ncharge) {
        log->error("trace size mismatch: {}: {} and {}: {}", m_charge_tag, ncharge, tag, traces.size());
        THROW(RuntimeError() << errmsg{complaint});
    }
    return traces;
}

double MaskSliceBase::threshold(int plane, double noise) const
{
    // A noise of 0 or a factor of 0 selects the default. With a factor of 3 and a default of 100,
    // a noise of 50 gives 150 and a noise of 0 gives 100.
    const double scaled = m_nthreshold.at(plane) * noise;
    return scaled == 0 ? m_default_threshold.at(plane) : scaled;
}

void MaskSliceBase::sum_active_planes(const IFrame::pointer& frame, const ITrace::vector& charge_traces,
                                      SliceRow& slices) const
{
    const size_t ntraces = charge_traces.size();
    const ITrace::vector wiener_traces =
        matching_traces(frame, m_wiener_tag, ntraces, "charge_traces.size()!=wiener_traces.size()");
    // Entry idx of the summary is the noise of trace idx, which threshold scales; hence the check
    // on its size.
    const IFrame::trace_summary_t& summary = frame->trace_summary(m_wiener_tag);
    if (summary.size() != ntraces) {
        log->error("size unmatched for tag \"{}\", trace: {}, summary: {}. needed for threshold calc.",
                   m_wiener_tag, ntraces, summary.size());
        raise<RuntimeError>("size unmatched");
    }
    const ITrace::vector error_traces =
        matching_traces(frame, m_error_tag, ntraces, "charge_traces.size()!=charge_err_traces.size()");

    for (size_t idx = 0; idx < ntraces; ++idx) {
        const ITrace& trace = *charge_traces[idx];
        // Runs before the plane is looked at, so a mismatch stops the whole frame even on a
        // channel that would be skipped.
        require_aligned(trace, *wiener_traces[idx], *error_traces[idx]);
        const IChannel::pointer channel = m_anode->channel(trace.channel());
        if (!channel || !contains(m_active_planes, channel->planeid().index())) {
            continue;
        }
        const Signal signal = signal_of(trace, *wiener_traces[idx], *error_traces[idx]);
        // The trace is still used after the warning; sum leaves out its ticks outside the range.
        if (!slices.covers(signal.ticks())) {
            log->warn("trace {} {} exceeds given range [{},{}), breaking.", trace.channel(), trace.tbin(),
                      slices.ticks().begin, slices.ticks().end);
        }
        slices.sum(channel, signal, threshold(channel->planeid().index(), summary[idx]));
    }
}

void MaskSliceBase::fill_dummy_planes(SliceRow& slices) const
{
    std::vector<ChannelBins> dummies;
    for (const int plane : m_dummy_planes) {
        const IChannel::vector channels = Aux::plane_channels(m_anode, plane);
        log->debug("dummy plane: {} size {}", plane, channels.size());
        for (const IChannel::pointer& channel : channels) {
            // A dummy channel gets its value in every slice of the row, whatever its traces hold.
            dummies.push_back({channel, slices.bins()});
        }
    }
    slices.assign(dummies, m_dummy_charge, m_dummy_error);
}

void MaskSliceBase::fill_masked_planes(const IFrame& frame, SliceRow& slices) const
{
    std::vector<ChannelBins> masked;
    // A copy of the masks, because operator[] below adds an empty "bad" entry if there is none,
    // and the frame is const. In that case nothing is masked.
    Waveform::ChannelMaskMap masks = frame.masks();
    for (const auto& [ident, ranges] : masks["bad"]) {
        const IChannel::pointer channel = m_anode->channel(ident);
        if (!channel || !contains(m_masked_planes, channel->planeid().index())) {
            continue;
        }
        for (const Waveform::TickRange& range : ranges) {
            masked.push_back({channel, slices.bins_touched(range)});
        }
    }
    slices.assign(masked, m_masked_charge, m_masked_error);
}

bool MaskSlicer::operator()(const IFrame::pointer& frame, ISliceFrame::pointer& out)
{
    // A null frame, the end of the stream, is passed on as a null output. A frame without charge
    // traces still gives a slice frame, but one with no slices in it.
    out = nullptr;
    if (frame) {
        out = std::make_shared<Data::SliceFrame>(slice(frame), frame->ident(), frame->time());
    }
    return true;
}

bool MaskSlices::operator()(const IFrame::pointer& frame, output_queue& queue)
{
    if (!frame) {
        log->debug("EOS");
        // The null pointer passes the end of the stream on to whoever reads the queue. A frame
        // that yields no slices adds nothing, so the two cases stay distinct.
        queue.push_back(nullptr);
        return true;
    }
    std::ranges::move(slice(frame), std::back_inserter(queue));
    return true;
}

} // namespace Ostrel::Img
