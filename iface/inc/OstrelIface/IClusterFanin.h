#pragma once

#include "OstrelIface/ICluster.h"
#include "OstrelIface/IFaninNode.h"

namespace Ostrel {

/// Makes one cluster from several.
class IClusterFanin : public IFaninNode<ICluster, ICluster, 0> {
public:
    std::string signature() const override { return encoded_name<IClusterFanin>(); }
};

} // namespace Ostrel
