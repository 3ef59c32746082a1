#include "OstrelHost/WaveformMap.h"

#include "OstrelUtil/NamedFactory.h"

#include <cmath>
#include <limits>

OSTREL_FACTORY(WaveformMap, Ostrel::Host::WaveformMap, Ostrel::IWaveformMap, Ostrel::IConfigurable)

namespace Ostrel::Host {

namespace {

/// How a sample fails to be above 0 and finite as the float that carries it, with the way out; or null.
const char* sample_problem(double sample)
{
    if (!(sample > 0)) {
        return ": give each sample above 0";
    }
    // The largest is compared as a double: converting a sample beyond it to a float is undefined.
    if (sample > std::numeric_limits<float>::max() || static_cast<float>(sample) == 0) {
        return ", which a float can't carry: give each sample from 1.5e-45 to 3.4e38";
    }
    return nullptr;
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
        // one that the float of a sample makes 0 or infinite.
        for (size_t entry = 0; entry < m_samples.size(); ++entry) {
            if (const char* problem = sample_problem(m_samples[entry])) {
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
