#pragma once

#include "OstrelIface/IBlobSet.h"
#include "OstrelIface/IFunctionNode.h"
#include "OstrelIface/ISlice.h"

namespace Ostrel {

/// Finds the blobs of a slice.
class ITiling : public IFunctionNode<ISlice, IBlobSet> {
public:
    std::string signature() const override { return encoded_name<ITiling>(); }
};

} // namespace Ostrel
