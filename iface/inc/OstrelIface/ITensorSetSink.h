#pragma once

#include "OstrelIface/ISinkNode.h"
#include "OstrelIface/ITensorSet.h"

namespace Ostrel {

/// Ends a stream of tensor sets.
class ITensorSetSink : public ISinkNode<ITensorSet> {
public:
    std::string signature() const override { return encoded_name<ITensorSetSink>(); }
};

} // namespace Ostrel
