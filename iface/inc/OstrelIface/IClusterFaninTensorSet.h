#pragma once

#include "OstrelIface/ICluster.h"
#include "OstrelIface/IFaninNode.h"
#include "OstrelIface/ITensorSet.h"

namespace Ostrel {

/// Makes one tensor set from several clusters.
class IClusterFaninTensorSet : public IFaninNode<ICluster, ITensorSet, 0> {
public:
    std::string signature() const override { return encoded_name<IClusterFaninTensorSet>(); }
};

} // namespace Ostrel
