/*
 * Gives the measure's own `id` if it is set, else the smallest channel ident, or the largest int
 * without channels.
 */
#include "OstrelAux/SimpleMeasure.h"

#include <algorithm>
#include <limits>

namespace Ostrel::Aux {

int SimpleMeasure::ident() const
{
    constexpr int unset = std::numeric_limits<int>::max();
    if (0 <= id && id < unset) {
        return id;
    }
    int smallest = unset;
    for (const IChannel::pointer& channel : chans) {
        smallest = std::min(smallest, channel->ident());
    }
    return smallest;
}

} // namespace Ostrel::Aux
