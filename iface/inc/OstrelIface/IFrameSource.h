/*
 * Names the source node that puts out frames, one for each call; a null frame ends its stream.
 */
#pragma once

#include "OstrelIface/IFrame.h"
#include "OstrelIface/ISourceNode.h"

namespace Ostrel {

/// Supplies frames.
class IFrameSource : public ISourceNode<IFrame> {
public:
    std::string signature() const override { return encoded_name<IFrameSource>(); }
};

} // namespace Ostrel
