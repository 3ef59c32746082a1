#pragma once

#include "OstrelAux/Logger.h"
#include "OstrelIface/IClusterFilter.h"
#include "OstrelIface/IConfigurable.h"

#include <unordered_map>

namespace Ostrel::Img {

/// Removes ghosts from solved blobs, one slice at a time. A three-view blob, with measures in three planes,
/// is trusted more than a two-view blob, which lies over dead channels. It does one of three rounds:
///
/// 1. Removes the faint two-view blobs whose channels good three-view blobs all explain, then links the blobs
///    anew, only to those of the same quality.
/// 2. Removes the two-view blobs, faint or not, that a more credible blob covers in each live plane.
/// 3. Removes the faint blobs: those that are neither good nor linked to a good one.
///
/// Rounds 1 and 2 spare a blob that adjoins two trusted three-view blobs. Vertices other than blobs all stay.
/// Blobs adjoin and cover each other by the positions of their wires in each plane, and only on one face.
///
/// - "config_round": 1, 2 or 3; another only with "dryrun"
/// - "good_blob_charge_th": a blob with more charge is good, in electrons
/// - "clustering_policy": how round 1 links blobs: "simple", "zelmor" or "zelmor_local"
/// - "deghost_th1": round 1 sets apart a faint two-view blob that has at most this share of its channels
///   to itself
/// - "deghost_th": in round 2, what a covering blob needs of its own channels, and of the other's
///   range of wires and charge
/// - "dryrun": do and log everything, but output a copy of the input
class InSliceDeghosting : public Aux::Logger, public IClusterFilter, public IConfigurable {
public:
    enum BLOB_QUALITY_BITPOS { GOOD, BAD, POTENTIAL_GOOD, POTENTIAL_BAD, TO_BE_REMOVED };

    /// The bits set on each vertex that has any.
    using vertex_tags_t = std::unordered_map<size_t, int>;

    InSliceDeghosting();

    Configuration default_configuration() const override;
    void configure(const Configuration& cfg) override;

    bool operator()(const ICluster::pointer& in, ICluster::pointer& out) override;

    /// Sets `GOOD` on each blob with enough charge, and `POTENTIAL_GOOD` on it and on the blobs linked to it.
    void blob_quality_ident(const cluster_graph_t& cg, vertex_tags_t& tags) const;

    /// Round 1 sets `TO_BE_REMOVED` and `POTENTIAL_BAD`, round 2 `TO_BE_REMOVED`. Both need the tags above,
    /// and raise `ValueError` if a slice is linked to anything but blobs.
    void local_deghosting(const cluster_graph_t& cg, vertex_tags_t& tags) const;
    void local_deghosting1(const cluster_graph_t& cg, vertex_tags_t& tags) const;

private:
    cluster_graph_t deghost(const cluster_graph_t& in_graph) const;
    cluster_graph_t remove_explained_and_relink(const cluster_graph_t& in_graph) const;
    cluster_graph_t remove_covered(const cluster_graph_t& in_graph) const;
    cluster_graph_t remove_faint(const cluster_graph_t& in_graph) const;

    bool m_dryrun = false;
    double m_good_blob_charge_th = 300;
    std::string m_clustering_policy = "zelmor";
    int m_config_round = 1;
    float m_deghost_th = 0.75;
    float m_deghost_th1 = 0.5;
};

} // namespace Ostrel::Img
