#pragma once

#include "OstrelAux/Logger.h"
#include "OstrelIface/IClusterFilter.h"
#include "OstrelIface/IConfigurable.h"

#include <vector>

namespace Ostrel::Img {

namespace Projection2D {
struct GroupProjection;
}

/// Removes whole clusters of linked blobs that show the wire planes nothing that other clusters don't
/// explain.
///
/// In each plane, a cluster is saved unless one that shadows it covers its projection. To stay, it must be
/// saved in some plane and pass the cuts (p0, p1, p2) for the number of planes that saved it: with n its
/// slices and w the mean over its blobs of their smallest plane charge, (n / p0)² + (w / p1)² >= 1 and w >=
/// p2. These charges are the measured ones, so the blobs need not be solved. Vertices other than blobs all
/// stay.
///
/// - "nchan", "nslice": every channel index (its place among the anode's channels, not its number) and slice
///   index must be below these
/// - "global_deghosting_cut_values": (p0, p1, p2) for three, two and one planes, in slices and electrons
/// - "global_deghosting_cut_nparas": how far apart those triples start
/// - "uncer_cut": a channel with a larger uncertainty is dead, in electrons
/// - "dead_default_charge": what a dead cell holds, in electrons; keep it below -"uncer_cut"
/// - "judge_alt_cut_values": the four tolerances of `Projection2D::judge_coverage_alt`
/// - "dryrun": do and log everything, but output a copy of the input
/// - "verbose": has no effect
class ProjectionDeghosting : public Aux::Logger, public IClusterFilter, public IConfigurable {
public:
    ProjectionDeghosting();

    Configuration default_configuration() const override;
    void configure(const Configuration& cfg) override;

    bool operator()(const ICluster::pointer& in, ICluster::pointer& out) override;

private:
    /// By vertex, whether it is a blob of a ghost cluster.
    std::vector<bool> find_ghosts(const cluster_graph_t& in_graph) const;

    /// Throws `std::out_of_range` if a cut that it needs is missing.
    bool survives(const Projection2D::GroupProjection& cluster, int nplanes) const;

    bool m_verbose = false;
    size_t m_nchan = 8256;
    size_t m_nslice = 9592;
    int m_global_deghosting_cut_nparas = 3;
    std::vector<double> m_global_deghosting_cut_values = {3, 3000, 2000, 8, 8000, 4000, 8, 8000, 6000};
    double m_uncer_cut = 1e11;
    double m_dead_default_charge = -1e12;
    std::vector<double> m_judge_alt_cut_values = {0.05, 0.33, 0.15, 0.33};
    bool m_dryrun = false;
};

} // namespace Ostrel::Img
