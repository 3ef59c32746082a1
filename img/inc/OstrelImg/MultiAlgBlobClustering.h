#pragma once

#include "OstrelAux/Logger.h"
#include "OstrelIface/IConfigurable.h"
#include "OstrelIface/ITensorSetFilter.h"

#include <string>

namespace Ostrel::Img {

/// Merges the live clusters that are pieces of one track, by a fixed chain of passes (ClusteringFuncs.h).
///
/// It reads a live and a dead point-cloud tree, as `PointTreeBuilding` makes them, and writes both; the dead
/// one is unchanged. In the two paths, "%d" stands for the ident of the tensor set.
///
/// - "inpath": the trees are at this data path, or regular expression, plus "/live" and "/dead"
/// - "outpath": the same for the output
/// - "dead_live_overlap_offset": how many wires may lie between a live and a dead blob of one face that touch
/// - "vistel_dir": unless empty, where set N is drawn: N/N-img.json before, N/N-dead-live.json after
/// - "save_deadarea": also write the dead regions there, to N/N-channel-deadarea.json
/// - "perf": log the clusters and each step's time, at debug level
class MultiAlgBlobClustering : public Aux::Logger, public ITensorSetFilter, public IConfigurable {
public:
    MultiAlgBlobClustering();

    Configuration default_configuration() const override;
    void check_configuration(const Configuration& cfg) const override;
    void configure(const Configuration& cfg) override;

    /// Raises `ValueError` if a tree is missing, or a display file of clusters can't be written.
    bool operator()(const input_pointer& ints, output_pointer& outts) override;

private:
    std::string m_vistel_dir;
    bool m_save_deadarea = false;
    size_t m_count = 0;
    std::string m_inpath = ".*";
    std::string m_outpath;
    bool m_perf = false;
    int m_dead_live_overlap_offset = 2;
};

} // namespace Ostrel::Img
