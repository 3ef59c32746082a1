#pragma once

#include "OstrelIface/IAnodePlane.h"

namespace Ostrel::Aux {

/// The channels of the wire planes of one index, face after face. One that wraps around is listed once.
IChannel::vector plane_channels(const IAnodePlane::pointer& anode, int plane_index);

} // namespace Ostrel::Aux
