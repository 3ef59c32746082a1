#pragma once

#include "OstrelIface/IFunctionNode.h"
#include "OstrelIface/ITensorSet.h"

namespace Ostrel {

/// Makes a tensor set from a tensor set.
class ITensorSetFilter : public IFunctionNode<ITensorSet, ITensorSet> {
public:
    std::string signature() const override { return encoded_name<ITensorSetFilter>(); }
};

} // namespace Ostrel
