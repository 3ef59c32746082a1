#pragma once

#include "OstrelIface/ICluster.h"
#include "OstrelIface/IFrame.h"
#include "OstrelIface/IFunctionNode.h"

namespace Ostrel {

/// Turns a cluster back into a frame.
class IClusterFramer : public IFunctionNode<ICluster, IFrame> {
public:
    std::string signature() const override { return encoded_name<IClusterFramer>(); }
};

} // namespace Ostrel
