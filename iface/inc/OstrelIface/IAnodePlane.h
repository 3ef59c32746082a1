#pragma once

#include "OstrelIface/IAnodeFace.h"

#include <vector>

namespace Ostrel {

class IAnodePlane : public IComponent<IAnodePlane> {
public:
    virtual int ident() const = 0;
    virtual const IAnodeFace::vector& faces() const = 0;
    /// Null if there is no face of that ident.
    virtual IAnodeFace::pointer face(int ident) const = 0;
    /// Of an unknown layer for an unknown channel.
    virtual WirePlaneId channel_planeid(int channel) const = 0;
    virtual std::vector<int> channel_idents() const = 0;
    /// Null if there is no channel of that ident.
    virtual IChannel::pointer channel(int ident) const = 0;
};

} // namespace Ostrel
