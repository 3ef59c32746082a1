#pragma once

#include "OstrelIface/IWirePlane.h"
#include "OstrelUtil/BoundingBox.h"
#include "OstrelUtil/RayGrid.h"

namespace Ostrel {

/// The wire planes that look into one drift volume.
class IAnodeFace : public IComponent<IAnodeFace> {
public:
    using vector = std::vector<pointer>;

    virtual int ident() const = 0;
    /// The `face()` of its wires' plane ids.
    virtual int face_number() const = 0;
    virtual int anode_ident() const = 0;
    virtual int nplanes() const = 0;
    /// Null if there is no plane of that index.
    virtual IWirePlane::pointer plane(int index) const = 0;
    /// In index order.
    virtual const IWirePlane::vector& planes() const = 0;
    /// The drift volume in front of the active area.
    virtual const BoundingBox& sensitive() const = 0;
    virtual const RayGrid::Coordinates& raygrid() const = 0;
};

} // namespace Ostrel
