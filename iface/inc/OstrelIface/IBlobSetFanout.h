#pragma once

#include "OstrelIface/IBlobSet.h"
#include "OstrelIface/IFanoutNode.h"

namespace Ostrel {

/// Branches a stream of blob sets.
class IBlobSetFanout : public IFanoutNode<IBlobSet, IBlobSet, 0> {
public:
    std::string signature() const override { return encoded_name<IBlobSetFanout>(); }
};

} // namespace Ostrel
