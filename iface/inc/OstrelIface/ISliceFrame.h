#pragma once

#include "OstrelIface/ISlice.h"

namespace Ostrel {

/// The slices of one frame.
class ISliceFrame : public IData<ISliceFrame> {
public:
    virtual int ident() const = 0;
    virtual double time() const = 0;
    virtual const ISlice::vector& slices() const = 0;
};

} // namespace Ostrel
