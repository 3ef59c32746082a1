#pragma once

#include "OstrelIface/IChannel.h"

#include <utility>
#include <vector>

namespace Ostrel {

/// Channels of one slice whose wires lie side by side, each with its charge.
class IStripe : public IData<IStripe> {
public:
    using vector_t = std::vector<std::pair<IChannel::pointer, float>>;

    virtual int ident() const = 0;
    virtual const vector_t& values() const = 0;
};

} // namespace Ostrel
