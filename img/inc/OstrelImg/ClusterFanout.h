/*
 * Supplies the rejection and logging hooks that `Fanout` needs to serve clusters.
 */
#pragma once

#include "OstrelIface/IClusterFanout.h"
#include "OstrelImg/Fanout.h"

namespace Ostrel::Img {

/// Hands each cluster to several nodes.
class ClusterFanout : public Fanout<IClusterFanout> {
public:
    explicit ClusterFanout(size_t multiplicity = 0) : Fanout("ClusterFanout", multiplicity) {}

private:
    // Must throw, because `configure` would otherwise go on to store the bad multiplicity.
    void reject(int multiplicity) const override;
    void log_call(const ICluster::pointer& in) const override;
};

} // namespace Ostrel::Img
