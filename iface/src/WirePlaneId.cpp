/*
 * Prints a layer as one letter by way of its plane index: `kWlayer` is 4, which gives index 2 and
 * so W.
 */
#include "OstrelIface/WirePlaneId.h"

#include <ostream>

namespace Ostrel {

std::ostream& operator<<(std::ostream& out, WirePlaneLayer_t layer)
{
    const int index = WirePlaneId(layer, 0).index();
    return out << (index < 0 ? '?' : "UVW"[index]);
}

} // namespace Ostrel
