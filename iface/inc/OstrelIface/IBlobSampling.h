#pragma once

#include "OstrelIface/IBlobSet.h"
#include "OstrelIface/IFunctionNode.h"
#include "OstrelIface/ITensorSet.h"

namespace Ostrel {

/// Turns a blob set into point clouds.
class IBlobSampling : public IFunctionNode<IBlobSet, ITensorSet> {
public:
    std::string signature() const override { return encoded_name<IBlobSampling>(); }
};

} // namespace Ostrel
