#pragma once

#include "OstrelIface/IFunctionNode.h"
#include "OstrelIface/ISlice.h"
#include "OstrelIface/IStripeSet.h"

namespace Ostrel {

/// Finds the stripes of a slice.
class ISliceStriper : public IFunctionNode<ISlice, IStripeSet> {
public:
    std::string signature() const override { return encoded_name<ISliceStriper>(); }
};

} // namespace Ostrel
