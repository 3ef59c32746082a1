#pragma once

#include "OstrelIface/IAnodeFace.h"
#include "OstrelIface/ISlice.h"
#include "OstrelUtil/RayTiling.h"

namespace Ostrel {

/// An area of one face in which active wires of all planes cross during one slice.
class IBlob : public IData<IBlob> {
public:
    /// Counted by each tiling for itself, so two blobs can share one.
    virtual int ident() const = 0;
    /// Its charge, in electrons.
    virtual float value() const = 0;
    virtual float uncertainty() const = 0;
    virtual const IAnodeFace::pointer& face() const = 0;
    virtual const ISlice::pointer& slice() const = 0;
    virtual const RayGrid::Blob& shape() const = 0;
};

} // namespace Ostrel
