#pragma once

#include "OstrelIface/IBlobSet.h"
#include "OstrelIface/IFaninNode.h"

namespace Ostrel {

/// Makes one blob set from several.
class IBlobSetFanin : public IFaninNode<IBlobSet, IBlobSet, 0> {
public:
    std::string signature() const override { return encoded_name<IBlobSetFanin>(); }
};

} // namespace Ostrel
