/*
 * Adds to a frame's charge traces a set of error traces, in which a run of nonzero samples gets
 * one constant error set by the run's length and the channel's plane. configure() must come first:
 * it samples the error waveforms into tables indexed by run length, which the calls then read
 * through plane_index() and run_error(). The output frame holds the input's traces with the error
 * traces behind them under the output tag. A null input, the end of the stream, gives a null
 * output.
 */
#include "OstrelImg/ChargeErrorFrameEstimator.h"

#include "OstrelAux/FrameTools.h"
#include "OstrelAux/StepTrace.h"
#include "OstrelIface/IWaveformMap.h"
#include "OstrelImg/FrameFilterUtil.h"
#include "OstrelUtil/NamedFactory.h"

#include <array>
#include <cmath>
#include <limits>
#include <numeric>

OSTREL_FACTORY(ChargeErrorFrameEstimator, Ostrel::Img::ChargeErrorFrameEstimator, Ostrel::IFrameFilter,
               Ostrel::IConfigurable)

namespace Ostrel::Img {

using namespace FrameFilterUtil;

namespace {

const Binning default_bins(1001, 0, 1001 * Aux::default_tick);
constexpr std::array default_planes = {"u", "v", "w"};

// Both limits fall back to the current ones. Their range is left to check_time_limits(), which
// also needs "nbins".
std::pair<float, float> read_time_limits(const Configuration& cfg, const std::pair<float, float>& current)
{
    const std::vector<float> limits = read_list<float>(cfg, "time_limits", {current.first, current.second});
    if (limits.size() != 2) {
        raise<ValueError>("Formot of TIME LIMITS is Wrong!");
    }
    return {limits[0], limits[1]};
}

/// The waveforms are read at one length more than this, and an int counts those.
void check_nbins(int nbins)
{
    constexpr int most = std::numeric_limits<int>::max() - 1;
    if (nbins > most) {
        raise<ValueError>(
            "\"nbins\" is %d: it must be at most %d, as the waveforms are read at the lengths 0 to \"nbins\"",
            nbins, most);
    }
}

void check_time_limits(const std::pair<float, float>& limits, int nbins)
{
    for (const float limit : {limits.first, limits.second}) {
        // Written as a negation so that NaN is refused too. The sum is made in double, so it
        // cannot overflow although this runs before check_nbins(), and a negative "nbins" leaves
        // no limit that passes. With "nbins" 1001 a limit of 1001.5 passes, and run_error() cuts
        // it to 1001.
        if (!(0 <= limit && limit < nbins + 1.0)) {
            raise<ValueError>("\"time_limits\" holds %g: it must be from 0 to \"nbins\" (now %d)", limit,
                              nbins);
        }
    }
}

} // namespace

ChargeErrorFrameEstimator::ChargeErrorFrameEstimator() : Aux::Logger("ChargeErrorFrameEstimator", "img") {}

void ChargeErrorFrameEstimator::configure(const Configuration& cfg)
{
    m_anode = read_anode(cfg);
    m_intag = get(cfg, "intag", m_intag);
    m_outtag = get(cfg, "outtag", m_outtag);
    m_rebin = get_at_least(cfg, "rebin", m_rebin, 1);
    m_fudge_factors = read_list(cfg, "fudge_factors", m_fudge_factors);
    m_time_limits = read_time_limits(cfg, m_time_limits);

    const int nbins = get(cfg, "nbins", default_bins.nbins());
    const double tick = get(cfg, "tick", default_bins.binsize());
    check_time_limits(m_time_limits, nbins);
    check_nbins(nbins);
    // One bin more than "nbins", each a tick wide, so that the bin number is the run length and
    // "nbins" itself has an entry. The sum fits an int because check_nbins() has run.
    m_bins.set(nbins + 1, 0, tick * (nbins + 1));
    sample_waveforms(cfg, tick);
}

void ChargeErrorFrameEstimator::sample_waveforms(const Configuration& cfg, double tick)
{
    const auto map_tn = get<std::string>(cfg, "errors");
    const auto waveforms = Factory::lookup_tn<IWaveformMap>(map_tn);
    // The position in "planes" becomes the plane index, so the order of the names matters.
    // Clearing first keeps a second configure() from appending behind the old tables.
    m_errs.clear();
    for (const std::string& name : get<std::vector<std::string>>(cfg, "planes")) {
        const IWaveform::pointer waveform = waveforms->waveform(name);
        if (!waveform) {
            raise<ValueError>("\"planes\" names the waveform \"%s\", which %s lacks", String::printable(name),
                              String::printable(map_tn));
        }
        m_errs.push_back(waveform->samples(m_bins));
        // A period of 2 with a tick of 0.5 matches a rebin of 4. A mismatch is logged and
        // configuration goes on.
        if (std::round(waveform->period() / tick) != m_rebin) {
            log->error("Rebin {} does not match with Error Data period length {} with tick length {}",
                       m_rebin, waveform->period(), tick);
        }
    }
}

Configuration ChargeErrorFrameEstimator::default_configuration() const
{
    Configuration cfg;
    cfg["anode"] = default_anode;
    cfg["errors"] = "WaveformMap";
    cfg["planes"] = json_array(default_planes);
    cfg["tick"] = default_bins.binsize();
    cfg["nbins"] = default_bins.nbins();
    cfg["intag"] = m_intag;
    cfg["outtag"] = m_outtag;
    cfg["rebin"] = m_rebin;
    cfg["fudge_factors"] = json_head(m_fudge_factors, default_planes.size());
    cfg["time_limits"] = json_array(std::array{m_time_limits.first, m_time_limits.second});
    return cfg;
}

// The index serves both m_errs and m_fudge_factors. configure() does not compare their lengths, so
// both are tested here for the channel at hand.
size_t ChargeErrorFrameEstimator::plane_index(const IChannel& channel) const
{
    const int plane = channel.planeid().index();
    if (plane < 0 || plane >= std::ssize(m_errs)) {
        raise<ValueError>("channel %d is in plane %d, for which \"planes\" names no waveform",
                          channel.ident(), plane);
    }
    if (plane >= std::ssize(m_fudge_factors)) {
        raise<ValueError>("channel %d is in plane %d, for which \"fudge_factors\" has no entry",
                          channel.ident(), plane);
    }
    return plane;
}

// Clamps the length to the limits, then scales the table entry. With limits 3 and 100, a run of
// 250 reads entry 100; if that is 800, the factor 1.2 and the rebin 4, the error is 800 * 1.2 / 2
// = 480.
float ChargeErrorFrameEstimator::run_error(size_t plane, size_t length) const
{
    const auto [lower, upper] = m_time_limits;
    if (static_cast<float>(length) < lower) {
        length = static_cast<size_t>(lower);
    } else if (static_cast<float>(length) > upper) {
        length = static_cast<size_t>(upper);
    }
    const double fudge_factor = m_fudge_factors[plane];
    return static_cast<float>(m_errs[plane].at(length) * fudge_factor / std::sqrt(m_rebin));
}

ITrace::vector ChargeErrorFrameEstimator::error_traces(const ITrace::vector& intraces) const
{
    ITrace::vector errors;
    errors.reserve(intraces.size());
    for (const ITrace::pointer& trace : intraces) {
        std::vector<Aux::StepTrace::Step> steps;
        // A channel the anode does not know still gets an error trace, without steps, so that
        // errors and input traces stay matched one to one.
        if (const IChannel::pointer channel = m_anode->channel(trace->channel())) {
            const size_t plane = plane_index(*channel);
            for (const Waveform::Run& run : Waveform::nonzero_runs(trace->charge())) {
                steps.push_back({run, run_error(plane, run.size())});
            }
        }
        errors.push_back(std::make_shared<Aux::StepTrace>(trace->channel(), trace->tbin(), trace->size(),
                                                          std::move(steps)));
    }
    return errors;
}

bool ChargeErrorFrameEstimator::operator()(const IFrame::pointer& in, IFrame::pointer& out)
{
    out = nullptr;
    if (!in) {
        log->debug("see EOS");
        return true;
    }
    const ITrace::vector err_traces = error_traces(Aux::tagged_traces(in, m_intag));
    ITrace::vector out_traces = Aux::tagged_traces(in, "");
    IFrame::trace_list_t out_trace_indices(err_traces.size());
    // The start value must be read before the insert below makes out_traces grow: with 10 traces
    // copied and 4 errors the indices are 10 to 13.
    std::iota(out_trace_indices.begin(), out_trace_indices.end(), out_traces.size());
    out_traces.insert(out_traces.end(), err_traces.begin(), err_traces.end());

    const auto sfout = derived_frame(*in, std::move(out_traces), in->masks());
    sfout->tag_traces(m_outtag, std::move(out_trace_indices));
    // These tags are carried with their input indices, so the copied traces must stay in front of
    // the errors. A tag without traces is left out of the output.
    for (const IFrame::tag_t& tag : in->trace_tags()) {
        if (in->tagged_traces(tag).empty()) {
            log->warn("no traces for requested tag \"{}\"", tag);
        } else {
            carry_trace_tag(*in, tag, *sfout);
        }
    }
    out = sfout;
    log->debug("input : {}", Log::lazy(Aux::taginfo, in));
    log->debug("output: {}", Log::lazy(Aux::taginfo, out));
    return true;
}

} // namespace Ostrel::Img
