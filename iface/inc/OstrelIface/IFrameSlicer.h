#pragma once

#include "OstrelIface/IFrame.h"
#include "OstrelIface/IFunctionNode.h"
#include "OstrelIface/ISliceFrame.h"

namespace Ostrel {

/// Cuts a frame into slices, and hands them on together.
class IFrameSlicer : public IFunctionNode<IFrame, ISliceFrame> {
public:
    std::string signature() const override { return encoded_name<IFrameSlicer>(); }
};

} // namespace Ostrel
