#pragma once

#include "OstrelIface/IData.h"
#include "OstrelUtil/D3Vector.h"

namespace Ostrel {

/// A Gaussian cloud of ionisation charge.
class IDepo : public IData<IDepo> {
public:
    virtual const Point& pos() const = 0;
    virtual double time() const = 0;
    virtual double charge() const = 0;
    /// The standard deviation (mm) along the drift.
    virtual double extent_long() const { return 0; }
    /// The standard deviation (mm) across the drift.
    virtual double extent_tran() const { return 0; }
};

} // namespace Ostrel
