#pragma once

#include "OstrelIface/ICluster.h"
#include "OstrelIface/IFanoutNode.h"

namespace Ostrel {

/// Branches a stream of clusters.
class IClusterFanout : public IFanoutNode<ICluster, ICluster, 0> {
public:
    std::string signature() const override { return encoded_name<IClusterFanout>(); }
};

} // namespace Ostrel
