#pragma once

#include "OstrelIface/IConfigurable.h"
#include "OstrelIface/IWaveformMap.h"

#include <map>

namespace Ostrel::Host {

/// Named waveforms, each with sample i at the time i × period (ns):
///
///     {"waveforms": {"u": {"period": 2000, "samples": [180, 200, 210]}}}
///
/// A waveform is linear between its samples, and keeps its first and last values outside them. Its samples
/// are read as uncertainties: each must be within the range of the floats that carry them, and large enough
/// to stay above 0 when ChargeErrorFrameEstimator divides it by √rebin and the slices square it as a float.
class WaveformMap : public IWaveformMap, public IConfigurable {
public:
    Configuration default_configuration() const override;
    void check_configuration(const Configuration& cfg) const override;
    void configure(const Configuration& cfg) override;

    IWaveform::pointer waveform(const std::string& name) const override;

private:
    std::map<std::string, IWaveform::pointer> m_waveforms;
};

} // namespace Ostrel::Host
