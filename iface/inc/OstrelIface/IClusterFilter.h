#pragma once

#include "OstrelIface/ICluster.h"
#include "OstrelIface/IFunctionNode.h"

namespace Ostrel {

/// Makes a cluster from a cluster.
class IClusterFilter : public IFunctionNode<ICluster, ICluster> {
public:
    std::string signature() const override { return encoded_name<IClusterFilter>(); }
};

} // namespace Ostrel
