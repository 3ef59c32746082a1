#pragma once

#include "OstrelIface/ICluster.h"
#include "OstrelIface/IDepoSet.h"
#include "OstrelIface/IJoinNode.h"

namespace Ostrel {

/// Gives a cluster's blobs the charge of depositions.
class IBlobDepoFill : public IJoinNode<std::tuple<ICluster, IDepoSet>, ICluster> {
public:
    std::string signature() const override { return encoded_name<IBlobDepoFill>(); }
};

} // namespace Ostrel
