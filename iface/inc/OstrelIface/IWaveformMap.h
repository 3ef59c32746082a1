#pragma once

#include "OstrelIface/IWaveform.h"

#include <string>

namespace Ostrel {

class IWaveformMap : public IComponent<IWaveformMap> {
public:
    /// Null if there is no waveform of that name.
    virtual IWaveform::pointer waveform(const std::string& name) const = 0;
};

} // namespace Ostrel
