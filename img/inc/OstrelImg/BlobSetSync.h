#pragma once

#include "OstrelImg/BlobSetFanin.h"

namespace Ostrel::Img {

/// Puts the blobs of all ports, as they are, in one set: that of the slice which starts first, the lowest
/// port winning a tie. It joins the faces of one slicing.
class BlobSetSync : public BlobSetFanin {
public:
    BlobSetSync() : BlobSetFanin("BlobSetSync") {}

    bool operator()(const input_vector& invec, IBlobSet::pointer& out) override;
};

} // namespace Ostrel::Img
