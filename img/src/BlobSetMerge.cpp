/*
 * Merges the blob sets of all ports into one set whose blobs share a single slice. The ports are
 * read in order: the first one founds the merged slice, and each port then adds its activity and
 * its blobs.
 */
#include "OstrelImg/BlobSetMerge.h"

#include "OstrelAux/SimpleBlob.h"
#include "OstrelImg/ImgData.h"
#include "OstrelUtil/NamedFactory.h"

OSTREL_FACTORY(BlobSetMerge, Ostrel::Img::BlobSetMerge, Ostrel::INamed, Ostrel::IBlobSetFanin,
               Ostrel::IConfigurable)

namespace Ostrel::Img {

bool BlobSetMerge::operator()(const input_vector& invec, IBlobSet::pointer& out)
{
    out = nullptr;
    std::shared_ptr<Data::Slice> merged;
    IBlob::vector blobs;
    for (size_t port = 0; port < invec.size(); ++port) {
        const ISlice::pointer slice = slice_at(invec, port);
        // One port at its end ends the whole call: `out` stays null, and blobs gathered from
        // earlier ports are dropped.
        if (!slice) {
            return true;
        }
        trace("in", *slice, invec[port]->blobs().size());
        if (!merged) {
            // Frame, ident, start and span come from the first port. Later ports must match its
            // start exactly, while their spans aren't compared.
            merged =
                std::make_shared<Data::Slice>(slice->frame(), slice->ident(), slice->start(), slice->span());
        } else if (merged->start() != slice->start()) {
            raise<RuntimeError>("blobs not in sync'ed slices");
        }
        merged->merge(slice);
        for (const IBlob::pointer& blob : invec[port]->blobs()) {
            // Blobs are made anew because they have to point to the merged slice, not to their
            // own. Those of earlier ports see the activity that later ports add, since they hold
            // the same slice object.
            blobs.push_back(std::make_shared<Aux::SimpleBlob>(
                blob->ident(), blob->value(), blob->uncertainty(), blob->shape(), merged, blob->face()));
        }
        trace("out", *merged, blobs.size());
    }
    out = make_set(merged, std::move(blobs));
    return true;
}

void BlobSetMerge::trace(std::string_view side, const ISlice& slice, size_t nblobs) const
{
    log->trace("{}: slice ident: {} time: {} activites: {} blobs: {}", side, slice.ident(), slice.start(),
               slice.activity().size(), nblobs);
}

} // namespace Ostrel::Img
