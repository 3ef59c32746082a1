/*
 * Supplies the exception for a multiplicity that is not positive, and the log line for a null
 * input, which marks the end of the stream.
 */
#include "OstrelImg/ClusterFanout.h"

#include "OstrelUtil/NamedFactory.h"

OSTREL_FACTORY(ClusterFanout, Ostrel::Img::ClusterFanout, Ostrel::INamed, Ostrel::IClusterFanout,
               Ostrel::IConfigurable)

namespace Ostrel::Img {

void ClusterFanout::reject(int) const
{
    raise<ValueError>("multiplicity must be positive");
}

void ClusterFanout::log_call(const ICluster::pointer& in) const
{
    if (!in) {
        log->debug("EOS at call={}", m_count);
    }
}

} // namespace Ostrel::Img
