#include "OstrelHost/WaveformMap.h"

#include "OstrelUtil/NamedFactory.h"
#include "OstrelUtil/String.h"

#include <cmath>
#include <limits>
#include <string>

OSTREL_FACTORY(WaveformMap, Ostrel::Host::WaveformMap, Ostrel::IWaveformMap, Ostrel::IConfigurable)

namespace Ostrel::Host {

namespace {

/// The least sample that reaches the charge solving as an uncertainty above 0. ChargeErrorFrameEstimator
/// divides a sample by √rebin, and its rebin goes up to the largest int, 2^31 − 1; the slices then add these
/// uncertainties in quadrature as floats, and the float of a square of 2^-150 or less is 0, which the charge
/// solving refuses. So a sample must exceed 2^-75 × √(2^31 − 1) ≈ 1.2266e-18, with a little more for the
/// rounding to floats on the way.
constexpr double least_sample = 1.23e-18;

/// How a sample fails to be above `least_sample` and finite as the float that carries it, with the way out;
/// or empty.
std::string sample_problem(double sample)
{
    if (!(sample > 0)) {
        return ": give each sample above 0";
    }
    static const std::string range = String::format("give each sample from %g to 3.4e38", least_sample);
    // The largest is compared as a double: converting a sample beyond it to a float is undefined.
    if (sample > std::numeric_limits<float>::max()) {
        return ", which a float can't carry: " + range;
    }
    if (sample < least_sample) {
        return ", which reaches the charge solving as an uncertainty of 0: " + range;
    }
    return "";
}

class SampledWaveform : public IWaveform {
public:
    SampledWaveform(const std::string& name, const Configuration& cfg)
        : m_period(get<double>(cfg, "period")), m_samples(get<std::vector<double>>(cfg, "samples"))
    {
        if (!(m_period > 0) || m_samples.empty()) {
            raise<ValueError>("waveform \"%s\" needs a \"period\" above 0 and a list of \"samples\"",
                              String::printable(name));
        }
        // An uncertainty of 0 or less would fail only once charge is solved, far from its cause, and so would
        // one that the float of a sample makes infinite, or the later steps 0.
        for (size_t entry = 0; entry < m_samples.size(); ++entry) {
            if (const std::string problem = sample_problem(m_samples[entry]); !problem.empty()) {
                raise<ValueError>("waveform \"%s\" has the sample %g (entry %d)%s, the charge uncertainty in "
                                  "electrons",
                                  String::printable(name), m_samples[entry], entry, problem);
            }
        }
    }

    double period() const override { return m_period; }

    std::vector<float> samples(const Binning& binning) const override
    {
        std::vector<float> values;
        for (int bin = 0; bin < binning.nbins(); ++bin) {
            values.push_back(static_cast<float>(at(binning.edge(bin))));
        }
        return values;
    }

private:
    double at(double time) const
    {
        const double position = time / m_period;
        if (!(position > 0)) {
            return m_samples.front();
        }
        if (position >= static_cast<double>(m_samples.size() - 1)) {
            return m_samples.back();
        }
        const auto before = static_cast<size_t>(position);
        return std::lerp(m_samples[before], m_samples[before + 1], position - std::floor(position));
    }

    double m_period;
    std::vector<double> m_samples;
};

} // namespace

Configuration WaveformMap::default_configuration() const
{
    Configuration cfg;
    cfg["waveforms"] = Json::objectValue;
    return cfg;
}

void WaveformMap::check_configuration(const Configuration& cfg) const
{
    IConfigurable::check_configuration(cfg);
    const Configuration& entries = cfg["waveforms"];
    for (const std::string& name : entries.getMemberNames()) {
        check_keys(entries[name], {{"period", Json::realValue}, {"samples", Json::arrayValue}},
                   "waveform \"" + String::printable(name) + '"');
    }
}

void WaveformMap::configure(const Configuration& cfg)
{
    const Configuration& entries = branch(cfg, "waveforms");
    std::map<std::string, IWaveform::pointer> waveforms;
    for (const std::string& name : entries.getMemberNames()) {
        waveforms[name] = std::make_shared<SampledWaveform>(name, entries[name]);
    }
    m_waveforms = std::move(waveforms);
}

IWaveform::pointer WaveformMap::waveform(const std::string& name) const
{
    const auto found = m_waveforms.find(name);
    return found == m_waveforms.end() ? nullptr : found->second;
}

} // namespace Ostrel::Host
