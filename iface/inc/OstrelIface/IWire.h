#pragma once

#include "OstrelIface/IData.h"
#include "OstrelIface/WirePlaneId.h"
#include "OstrelUtil/D3Vector.h"

namespace Ostrel {

/// One straight wire segment.
class IWire : public IData<IWire> {
public:
    virtual int ident() const = 0;
    virtual WirePlaneId planeid() const = 0;
    /// Its position in its plane, counted along the pitch.
    virtual int index() const = 0;
    /// The ident of the channel that reads it.
    virtual int channel() const = 0;
    virtual Point center() const = 0;
};

} // namespace Ostrel
