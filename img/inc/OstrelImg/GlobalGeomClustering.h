#pragma once

#include "OstrelAux/Logger.h"
#include "OstrelIface/IClusterFilter.h"
#include "OstrelIface/IConfigurable.h"

namespace Ostrel::Img {

/// Drops the links between a cluster's blobs and makes them anew, so groups of blobs may split or merge.
///
/// - "clustering_policy": "simple", "zelmor" or "zelmor_local" (see GeomClusteringUtil.h); checked when used
class GlobalGeomClustering : public Aux::Logger, public IClusterFilter, public IConfigurable {
public:
    GlobalGeomClustering();

    void configure(const Configuration& cfg) override;
    Configuration default_configuration() const override;

    bool operator()(const input_pointer& in, output_pointer& out) override;

private:
    std::string m_clustering_policy = "zelmor";
};

} // namespace Ostrel::Img
