#pragma once

#include "OstrelIface/IBlob.h"
#include "OstrelUtil/PointCloudDataset.h"

namespace Ostrel {

class IBlobSampler : public IComponent<IBlobSampler> {
public:
    /// Points in the blob's volume. `blob_index` is the caller's number for the blob, which they may carry.
    virtual PointCloud::Dataset sample_blob(const IBlob::pointer& blob, int blob_index) = 0;
};

} // namespace Ostrel
