#pragma once

#include "OstrelIface/IBlobSet.h"
#include "OstrelIface/ICluster.h"
#include "OstrelIface/IFunctionNode.h"

namespace Ostrel {

/// Turns a cluster back into a blob set.
class IBlobDeclustering : public IFunctionNode<ICluster, IBlobSet> {
public:
    std::string signature() const override { return encoded_name<IBlobDeclustering>(); }
};

} // namespace Ostrel
