#pragma once

#include "OstrelIface/IWire.h"

namespace Ostrel {

/// One readout channel. A wrapped wire gives it several segments, which may lie on both faces.
class IChannel : public IData<IChannel> {
public:
    virtual int ident() const = 0;
    /// Its number, from 0, among all channels.
    virtual int index() const = 0;
    virtual const IWire::vector& wires() const = 0;
    /// That of its first wire.
    virtual WirePlaneId planeid() const = 0;
};

} // namespace Ostrel
