#pragma once

#include "OstrelIface/IBlob.h"

namespace Ostrel {

class IBlobSet : public IData<IBlobSet> {
public:
    virtual int ident() const = 0;
    /// Null if the blobs are of several slices.
    virtual ISlice::pointer slice() const = 0;
    virtual const IBlob::vector& blobs() const = 0;
    /// Copies of the blobs' shapes, in the same order.
    virtual RayGrid::blobs_t shapes() const;
};

} // namespace Ostrel
