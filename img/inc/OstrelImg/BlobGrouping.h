#pragma once

#include "OstrelAux/Logger.h"
#include "OstrelIface/IClusterFilter.h"
#include "OstrelIface/IConfigurable.h"

namespace Ostrel::Img {

/// Gives a cluster the measures that the charge solvers need, in place of any that it has.
///
/// In each slice and plane, blobs that share channels form a group with all their channels. Its measure holds
/// the summed charge of those channels, and has an edge to each of the group's blobs and channels. Measures
/// are numbered from 0 by slice, then plane, then first blob.
///
/// It has no configuration.
class BlobGrouping : public Aux::Logger, public IClusterFilter, public IConfigurable {
public:
    BlobGrouping();

    void configure(const Configuration& /*cfg*/) override {}

    /// Raises `ValueError` if a blob's channel is of none of the planes u, v and w.
    bool operator()(const input_pointer& in, output_pointer& out) override;

private:
    int m_count = 0;
};

} // namespace Ostrel::Img
