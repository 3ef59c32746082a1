#pragma once

#include "OstrelIface/IBlobSet.h"
#include "OstrelIface/ISinkNode.h"

namespace Ostrel {

/// Ends a stream of blob sets.
class IBlobSetSink : public ISinkNode<IBlobSet> {
public:
    std::string signature() const override { return encoded_name<IBlobSetSink>(); }
};

} // namespace Ostrel
