#pragma once

#include "OstrelAux/Logger.h"
#include "OstrelIface/IClustering.h"
#include "OstrelIface/IConfigurable.h"

namespace Ostrel::Img {

/// Collects the blob sets of a frame, in any order, into one cluster with the frame's ident. Its graph joins
/// each blob to its slice, its wires and the blobs that it overlaps in nearby slices, and each active channel
/// to its wires.
///
/// A cluster leaves when a set of another frame arrives, and at the end of the stream even if it is empty.
///
/// - "policy": which blobs are linked; "simple", "zelmor" or "zelmor_local" (see GeomClusteringUtil.h)
class BlobClustering : public Aux::Logger, public IClustering, public IConfigurable {
public:
    BlobClustering();

    void configure(const Configuration& cfg) override;
    Configuration default_configuration() const override;

    /// Raises `ValueError` for a set without a slice or a frame, and for a blob without a face or a slice.
    bool operator()(const input_pointer& in, output_queue& out) override;

private:
    void flush(output_queue& out);
    int cur_ident() const;
    bool new_frame(const input_pointer& newbs) const;

    std::string m_policy = "zelmor";

    IBlobSet::vector m_cache;
    int m_count = 0;
};

} // namespace Ostrel::Img
