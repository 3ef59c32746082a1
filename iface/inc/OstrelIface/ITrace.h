#pragma once

#include "OstrelIface/IData.h"

#include <vector>

namespace Ostrel {

/// A stretch of one channel's waveform.
class ITrace : public IData<ITrace> {
public:
    using ChargeSequence = std::vector<float>;

    /// The channel's ident.
    virtual int channel() const = 0;
    /// The tick of the first sample.
    virtual int tbin() const = 0;
    virtual const ChargeSequence& charge() const = 0;

    /// The length of `charge()` and one entry of it, for readers of a few samples: a trace that is held in a
    /// compact form answers these without building the whole sequence.
    virtual size_t size() const { return charge().size(); }
    virtual float sample(size_t index) const { return charge()[index]; }
};

} // namespace Ostrel
