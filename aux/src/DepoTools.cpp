/*
 * Selects the depos whose position is inside the sensitive volume of the face, keeping their order
 * and sharing the depos themselves.
 */
#include "OstrelAux/DepoTools.h"

#include <algorithm>
#include <iterator>

namespace Ostrel::Aux {

IDepo::vector sensitive(const IDepo::vector& depos, const IAnodeFace::pointer& face)
{
    const BoundingBox& volume = face->sensitive();
    IDepo::vector inside;
    std::ranges::copy_if(depos, std::back_inserter(inside),
                         [&](const IDepo::pointer& depo) { return volume.inside(depo->pos()); });
    return inside;
}

} // namespace Ostrel::Aux
