#pragma once

#include "OstrelIface/IBlobSet.h"
#include "OstrelIface/IFrame.h"
#include "OstrelIface/IFunctionNode.h"

namespace Ostrel {

/// Turns a blob set back into a frame.
class IBlobSetFramer : public IFunctionNode<IBlobSet, IFrame> {
public:
    std::string signature() const override { return encoded_name<IBlobSetFramer>(); }
};

} // namespace Ostrel
