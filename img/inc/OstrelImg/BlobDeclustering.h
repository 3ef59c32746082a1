#pragma once

#include "OstrelAux/Logger.h"
#include "OstrelIface/IBlobDeclustering.h"

namespace Ostrel::Img {

/// Lists a cluster's blobs, in vertex order, as one blob set with the cluster's ident and no slice.
class BlobDeclustering : public Aux::Logger, public IBlobDeclustering {
public:
    BlobDeclustering();

    bool operator()(const input_pointer& cluster, output_pointer& blobset) override;

private:
    size_t m_count = 0;
};

} // namespace Ostrel::Img
