#pragma once

#include "OstrelIface/IFanoutNode.h"
#include "OstrelIface/ISlice.h"

namespace Ostrel {

/// Branches a stream of slices.
class ISliceFanout : public IFanoutNode<ISlice, ISlice, 0> {
public:
    std::string signature() const override { return encoded_name<ISliceFanout>(); }
};

} // namespace Ostrel
