#pragma once

#include "OstrelImg/BlobSetFanin.h"

namespace Ostrel::Img {

/// Makes the blobs of all ports anew on one slice that holds the channels of all their slices, the lowest
/// port giving the value of a channel that several have. It joins different slicings of one frame, and raises
/// `RuntimeError` unless their slices start at the same time.
class BlobSetMerge : public BlobSetFanin {
public:
    BlobSetMerge() : BlobSetFanin("BlobSetMerge") {}

    bool operator()(const input_vector& invec, IBlobSet::pointer& out) override;

private:
    void trace(std::string_view side, const ISlice& slice, size_t nblobs) const;
};

} // namespace Ostrel::Img
