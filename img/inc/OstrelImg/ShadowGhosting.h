#pragma once

#include "OstrelAux/Logger.h"
#include "OstrelIface/IClusterFilter.h"
#include "OstrelIface/IConfigurable.h"

namespace Ostrel::Img {

/// A diagnostic: builds the shadow graphs of blobs and of clusters, logs their sizes and passes its input on.
///
/// - "shadow_type": "channel" or "wire", what blobs must share to shadow each other; the first letter counts
class ShadowGhosting : public Aux::Logger, public IClusterFilter, public IConfigurable {
public:
    ShadowGhosting();

    Configuration default_configuration() const override;
    void configure(const Configuration& cfg) override;

    bool operator()(const ICluster::pointer& in, ICluster::pointer& out) override;

private:
    std::string m_shadow_type = "channel";
    int m_count = 0;
};

} // namespace Ostrel::Img
