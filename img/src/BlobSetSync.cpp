/*
 * Merges the blob sets that arrive together, one per port, into a single set that takes its slice
 * from the earliest of them.
 */
#include "OstrelImg/BlobSetSync.h"

#include "OstrelUtil/NamedFactory.h"

OSTREL_FACTORY(BlobSetSync, Ostrel::Img::BlobSetSync, Ostrel::INamed, Ostrel::IBlobSetFanin,
               Ostrel::IConfigurable)

namespace Ostrel::Img {

bool BlobSetSync::operator()(const input_vector& invec, IBlobSet::pointer& out)
{
    out = nullptr;
    ISlice::pointer earliest;
    IBlob::vector blobs;
    for (size_t port = 0; port < invec.size(); ++port) {
        const ISlice::pointer slice = slice_at(invec, port);
        // One port without a slice ends the call with a null output; blobs gathered so far are
        // dropped.
        if (!slice) {
            return true;
        }
        if (!earliest || earliest->start() > slice->start()) {
            earliest = slice;
        }
        blobs.insert(blobs.end(), invec[port]->blobs().begin(), invec[port]->blobs().end());
    }
    out = make_set(earliest, std::move(blobs));
    return true;
}

} // namespace Ostrel::Img
