#pragma once

#include "OstrelIface/IChannel.h"
#include "OstrelUtil/Measurement.h"

namespace Ostrel {

/// The summed charge of some channels of one plane in one slice.
class IMeasure : public IData<IMeasure> {
public:
    using value_t = Measurement::float32;

    virtual int ident() const = 0;
    virtual value_t signal() const = 0;
    virtual WirePlaneId planeid() const = 0;
    /// May be empty where a cluster graph's edges give the channels.
    virtual const IChannel::vector& channels() const = 0;
};

} // namespace Ostrel
