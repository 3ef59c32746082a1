/*
 * Passes each cluster graph through unchanged while computing shadows whose sizes go to the debug
 * log. Blob shadows are derived from the graph for one view, and cluster shadows are then built
 * from them, so that order is fixed. A null input marks the end of the stream and is passed on as
 * a null output.
 */
#include "OstrelImg/ShadowGhosting.h"

#include "OstrelAux/ClusterShadow.h"
#include "OstrelUtil/NamedFactory.h"

OSTREL_FACTORY(ShadowGhosting, Ostrel::Img::ShadowGhosting, Ostrel::INamed, Ostrel::IClusterFilter,
               Ostrel::IConfigurable)

namespace Ostrel::Img {

ShadowGhosting::ShadowGhosting() : Aux::Logger("ShadowGhosting", "img") {}

Configuration ShadowGhosting::default_configuration() const
{
    Configuration cfg;
    cfg["shadow_type"] = m_shadow_type;
    return cfg;
}

void ShadowGhosting::configure(const Configuration& cfg)
{
    m_shadow_type = get(cfg, "shadow_type", m_shadow_type);
}

bool ShadowGhosting::operator()(const ICluster::pointer& in, ICluster::pointer& out)
{
    out = in;
    if (!in) {
        log->debug("EOS at call={}", m_count++);
        return true;
    }

    // Just the first character of the setting is used, so "wire" acts as 'w'. An empty string
    // gives '\0', because front() on an empty string is undefined.
    const char view = m_shadow_type.empty() ? '\0' : m_shadow_type.front();
    const auto blob_shadows = Aux::BlobShadow::shadow(in->graph(), view);
    log->debug("nblobs={}", boost::num_vertices(blob_shadows));

    Aux::ClusterShadow::blob_cluster_map_t clusters;
    const auto cluster_shadows = Aux::ClusterShadow::shadow(in->graph(), blob_shadows, clusters);
    log->debug("nclusters={}", boost::num_vertices(cluster_shadows));

    ++m_count;
    return true;
}

} // namespace Ostrel::Img
