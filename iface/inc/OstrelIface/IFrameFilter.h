#pragma once

#include "OstrelIface/IFrame.h"
#include "OstrelIface/IFunctionNode.h"

namespace Ostrel {

/// Makes a frame from a frame.
class IFrameFilter : public IFunctionNode<IFrame, IFrame> {
public:
    std::string signature() const override { return encoded_name<IFrameFilter>(); }
};

} // namespace Ostrel
