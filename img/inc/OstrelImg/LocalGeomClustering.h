#pragma once

#include "OstrelAux/Logger.h"
#include "OstrelIface/IClusterFilter.h"
#include "OstrelIface/IConfigurable.h"

namespace Ostrel::Img {

/// Drops the links between a cluster's blobs and makes them anew within each former group of linked blobs, so
/// groups may split but never merge.
///
/// - "dryrun": do and log the work, but output a copy of the input
/// - "clustering_policy": "simple", "zelmor" or "zelmor_local" (see GeomClusteringUtil.h); checked when used
class LocalGeomClustering : public Aux::Logger, public IClusterFilter, public IConfigurable {
public:
    LocalGeomClustering();

    void configure(const Configuration& cfg) override;
    Configuration default_configuration() const override;

    bool operator()(const input_pointer& in, output_pointer& out) override;

private:
    bool m_dryrun = false;
    std::string m_clustering_policy = "zelmor_local";
};

} // namespace Ostrel::Img
