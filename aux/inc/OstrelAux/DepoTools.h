#pragma once

#include "OstrelIface/IAnodeFace.h"
#include "OstrelIface/IDepo.h"

namespace Ostrel::Aux {

/// The depositions that lie in the face's sensitive volume, in their order.
IDepo::vector sensitive(const IDepo::vector& depos, const IAnodeFace::pointer& face);

} // namespace Ostrel::Aux
