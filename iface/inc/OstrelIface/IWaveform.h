#pragma once

#include "OstrelIface/IData.h"
#include "OstrelUtil/Binning.h"

#include <vector>

namespace Ostrel {

class IWaveform : public IData<IWaveform> {
public:
    /// The period (ns) of its own samples.
    virtual double period() const = 0;
    /// Its value at the lower edge of each bin (ns).
    virtual std::vector<float> samples(const Binning& binning) const = 0;
};

} // namespace Ostrel
