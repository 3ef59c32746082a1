/*
 * Lists the channels of one plane over all faces of an anode, passing over faces without it. A
 * channel found on several faces is told by its ident and listed once, at its first place.
 */
#include "OstrelAux/PlaneTools.h"

#include <unordered_set>

namespace Ostrel::Aux {

IChannel::vector plane_channels(const IAnodePlane::pointer& anode, int plane_index)
{
    IChannel::vector channels;
    std::unordered_set<int> listed;
    for (const IAnodeFace::pointer& face : anode->faces()) {
        const IWirePlane::pointer plane = face->plane(plane_index);
        if (!plane) {
            continue;
        }
        for (const IChannel::pointer& channel : plane->channels()) {
            if (listed.insert(channel->ident()).second) {
                channels.push_back(channel);
            }
        }
    }
    return channels;
}

} // namespace Ostrel::Aux
