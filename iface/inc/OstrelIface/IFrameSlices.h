#pragma once

#include "OstrelIface/IFrame.h"
#include "OstrelIface/IQueuedoutNode.h"
#include "OstrelIface/ISlice.h"

namespace Ostrel {

/// Cuts a frame into slices, and hands them on one by one.
class IFrameSlices : public IQueuedoutNode<IFrame, ISlice> {
public:
    std::string signature() const override { return encoded_name<IFrameSlices>(); }
};

} // namespace Ostrel
