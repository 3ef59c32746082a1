#pragma once

#include "OstrelIface/IChannel.h"
#include "OstrelUtil/Pimpos.h"

namespace Ostrel {

class IWirePlane : public IComponent<IWirePlane> {
public:
    using vector = std::vector<pointer>;

    virtual const Pimpos& pimpos() const = 0;
    /// Position i holds the wire of index i.
    virtual const IWire::vector& wires() const = 0;
    /// The channels of those wires, each once, in the order of their first wires here.
    virtual const IChannel::vector& channels() const = 0;
    virtual WirePlaneId planeid() const = 0;
};

} // namespace Ostrel
