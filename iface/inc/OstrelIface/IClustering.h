#pragma once

#include "OstrelIface/IBlobSet.h"
#include "OstrelIface/ICluster.h"
#include "OstrelIface/IQueuedoutNode.h"

namespace Ostrel {

/// Collects blob sets into clusters.
class IClustering : public IQueuedoutNode<IBlobSet, ICluster> {
public:
    std::string signature() const override { return encoded_name<IClustering>(); }
};

} // namespace Ostrel
