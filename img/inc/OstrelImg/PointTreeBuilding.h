#pragma once

#include "OstrelAux/Logger.h"
#include "OstrelIface/IClusterFaninTensorSet.h"
#include "OstrelIface/IConfigurable.h"
#include "OstrelImg/NamedSamplers.h"
#include "OstrelUtil/PointTree.h"
#include "OstrelUtil/Units.h"

namespace Ostrel::Img {

/// Turns the live cluster (port 0) and the dead cluster (port 1) of a frame into the tensors of two
/// point-cloud trees. A tree's root has one child for each group of connected blobs, and that one child for
/// each blob, both in the order of the graph's vertices. Only the blobs' nodes hold clouds:
///
///     "3d"      live  the sampler's points; a blob without any is an error
///     "corner"  dead  "x", "y" and "z" (mm) of the corners, at the wires
///     "scalar"  both  one row of "charge"; "npoints" and their mean "center_x" to "center_z" (0 if dead);
///                     "slice_index_min" and "slice_index_max" (ticks of 500 ns); and "u_wire_index_min" to
///                     "w_wire_index_max". Each "max" is one past the last. Where the blobs of the clusters
///                     lie on more than one face, also "face", the ident of the blob's face: wire indices of
///                     two faces can't be compared.
///
/// - "multiplicity": 2, or 1 for the live cluster alone
/// - "samplers": an object whose entry "3d" is the "type:name" of a sampler without a "prefix"; required
/// - "datapath": the trees are written under it plus "/live" and "/dead"; "%d" stands for the clusters' ident
/// - "tags": a string for each port; accepted, and without effect
class PointTreeBuilding : public Aux::Logger, public IClusterFaninTensorSet, public IConfigurable {
public:
    PointTreeBuilding();

    Configuration default_configuration() const override;
    void check_configuration(const Configuration& cfg) const override;
    void configure(const Configuration& cfg) override;

    std::vector<std::string> input_types() const override;
    bool operator()(const input_vector& invec, output_pointer& out) override;

    /// With `with_faces`, the blobs' "scalar" clouds have the array "face".
    std::unique_ptr<PointCloud::Tree::node_t> sample_live(const ICluster::pointer& icluster,
                                                          bool with_faces = false) const;
    std::unique_ptr<PointCloud::Tree::node_t> sample_dead(const ICluster::pointer& icluster,
                                                          bool with_faces = false) const;

private:
    /// `kind` is "live" or "dead".
    void append_tensors(ITensor::vector& tensors, const PointCloud::Tree::node_t& tree,
                        const std::string& datapath, const std::string& kind) const;

    size_t m_multiplicity = 2;
    std::vector<std::string> m_tags;
    size_t m_count = 0;
    const double m_tick = 500 * units::ns;
    named_samplers_t m_samplers;
    std::string m_datapath = "pointtrees/%d";
};

} // namespace Ostrel::Img
