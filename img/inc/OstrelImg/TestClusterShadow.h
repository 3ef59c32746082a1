#pragma once

#include "OstrelAux/Logger.h"
#include "OstrelIface/IClusterFilter.h"
#include "OstrelIface/IConfigurable.h"

namespace Ostrel::Img {

/// A diagnostic: logs counts of the shadow graphs of the wire view and outputs a copy of its input. Each
/// cluster rewrites "TestClusterShadow.log" in the working directory, with a line for every plane in which
/// two groups of blobs shadow each other:
///
///     4 {10 12 } U-> 7 {15 }
///
/// It has no configuration.
class TestClusterShadow : public Aux::Logger, public IClusterFilter, public IConfigurable {
public:
    TestClusterShadow();

    Configuration default_configuration() const override { return {}; }
    void configure(const Configuration& /*cfg*/) override {}

    bool operator()(const ICluster::pointer& in, ICluster::pointer& out) override;
};

} // namespace Ostrel::Img
