#pragma once

#include "OstrelIface/ISinkNode.h"
#include "OstrelIface/ISliceFrame.h"

namespace Ostrel {

/// Ends a stream of slice frames.
class ISliceFrameSink : public ISinkNode<ISliceFrame> {
public:
    std::string signature() const override { return encoded_name<ISliceFrameSink>(); }
};

} // namespace Ostrel
