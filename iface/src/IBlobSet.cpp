/*
 * Collects the shapes of a set's blobs in the order of `blobs()`, so entry i belongs to blob i.
 */
#include "OstrelIface/IBlobSet.h"

namespace Ostrel {

RayGrid::blobs_t IBlobSet::shapes() const
{
    RayGrid::blobs_t result;
    result.reserve(blobs().size());
    for (const IBlob::pointer& blob : blobs()) {
        result.push_back(blob->shape());
    }
    return result;
}

} // namespace Ostrel
