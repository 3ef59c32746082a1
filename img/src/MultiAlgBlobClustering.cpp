/*
 * Takes a tensor set holding a live and a dead point cloud tree, runs a fixed chain of clustering
 * passes over the live clusters, and returns both trees as one new tensor set. A call loads the
 * two trees, writes Vistel files of them if a directory is set, runs the passes, writes the live
 * tree again and turns both trees back into tensors. The passes work on the live tree in place and
 * only read the dead one, so the place of each dump in the sequence decides which state it shows.
 * A null input marks the end of the stream and gives a null output.
 */
#include "OstrelImg/MultiAlgBlobClustering.h"

#include "OstrelImg/ClusteringFuncs.h"
#include "OstrelImg/Vistel.h"

#include "OstrelAux/TensorDM.h"
#include "OstrelUtil/ExecMon.h"
#include "OstrelUtil/NamedFactory.h"
#include "OstrelUtil/Persist.h"
#include "OstrelUtil/String.h"
#include "OstrelUtil/Units.h"

#include <optional>

OSTREL_FACTORY(MultiAlgBlobClustering, Ostrel::Img::MultiAlgBlobClustering, Ostrel::INamed,
               Ostrel::ITensorSetFilter, Ostrel::IConfigurable)

namespace Ostrel::Img {

using namespace PointCloud::Facade;
using PointCloud::Tree::node_t;
using units::cm;

namespace {

/// If enabled, times the steps of one call and logs them when it ends; else it costs nothing.
class Perf {
public:
    Perf(bool enable, Log::logptr_t log, const std::string& title) : m_log(std::move(log))
    {
        if (enable) {
            m_em.emplace(title);
        }
    }

    ~Perf()
    {
        // Runs on every way out of the call, including a raised error, so a failed call still logs
        // the steps that it reached.
        if (m_em) {
            m_log->debug("MultiAlgBlobClustering performance summary:\n{}", m_em->summary());
        }
    }

    void operator()(const std::string& ctx)
    {
        if (m_em) {
            (*m_em)(ctx);
        }
    }

    /// Logs a grouping, and unless `shallow` its clusters. With `mon`, marks a step first.
    void dump(const std::string& ctx, const Grouping& grouping, bool shallow = true, bool mon = true)
    {
        if (!m_em) {
            return;
        }
        // The step is marked before the text is made, so the sorting and printing below do not
        // count towards the step that `ctx` names.
        if (mon) {
            (*this)(ctx);
        }
        m_log->debug("{} grouping {}", ctx, fmt::streamed(grouping));
        if (shallow) {
            return;
        }
        // This is a copy, so sorting it leaves the grouping as it is. Index 0 in the log is the
        // greatest cluster, not the first child.
        auto clusters = grouping.children();
        sort_clusters(clusters);
        for (size_t k = 0; k < clusters.size(); ++k) {
            const bool sane = clusters[k]->sanity(m_log);
            m_log->debug("{} cluster {} {} sane:{}", ctx, k, fmt::streamed(*clusters[k]), sane);
        }
    }

private:
    Log::logptr_t m_log;
    std::optional<ExecMon> m_em;
};

/// `kind` is "live" or "dead".
std::unique_ptr<node_t> load_tree(const ITensorSet& tensors, const std::string& inpath,
                                  const std::string& kind, spdlog::logger& log)
{
    const std::string datapath = inpath + "/" + kind;
    // With an `inpath` of "a/7" and the kind "live", the tree is read at "a/7/live". A missing
    // tree raises, so callers can dereference the result without a test.
    auto root = Aux::TensorDM::as_pctree(tensors.tensors(), datapath);
    if (!root) {
        log.error("Failed to get {} point cloud tree from \"{}\"", kind, String::printable(datapath));
        raise<ValueError>("Failed to get %s point cloud tree from \"%s\"", kind, String::printable(inpath));
    }
    return root;
}

void run_passes(Grouping& live, const Grouping& dead, int dead_live_overlap_offset, Perf& perf)
{
    // Starts empty and is handed to each pass in turn. The live-dead pass has to come first, as it
    // alone is given the dead clusters.
    cluster_set_t cluster_connected_dead;

    clustering_live_dead(live, dead, cluster_connected_dead, dead_live_overlap_offset);
    perf.dump("clustering live-dead", live);
    clustering_extend(live, cluster_connected_dead, extend_dead, 60 * cm, 0, 15 * cm, 1);
    perf.dump("clustering extend", live);
    clustering_regular(live, cluster_connected_dead, 60 * cm, false);
    perf.dump("clustering regular no extension", live);
    clustering_regular(live, cluster_connected_dead, 30 * cm, true);
    perf.dump("clustering regular with extension", live);
    clustering_parallel_prolong(live, cluster_connected_dead, 35 * cm);
    perf.dump("clustering parallel prolong", live);
    clustering_close(live, cluster_connected_dead, 1.2 * cm);
    perf.dump("clustering close", live);

    // Counted once, after the passes above have run, so changes made inside the loop do not alter
    // the number of rounds. With 1100 clusters there are three rounds, with 1101 just one.
    const bool crowded = live.nchildren() > 1100;
    const int num_try = crowded ? 1 : 3;
    for (int i = 0; i < num_try; ++i) {
        clustering_extend(live, cluster_connected_dead, extend_prolonged, 150 * cm, 0, 3 * cm, 3);
        perf.dump("clustering extend 1", live);
        clustering_extend(live, cluster_connected_dead, extend_parallel, 30 * cm, 0, 3 * cm, 3);
        perf.dump("clustering extend 2", live);
        clustering_extend(live, cluster_connected_dead, extend_regular, 15 * cm, 0, 3 * cm, 3);
        perf.dump("clustering extend 3", live);
        // Round 0 passes 60 cm and 0, rounds 1 and 2 pass 35 cm with 1 and 2. A crowded grouping
        // therefore gets the 60 cm call alone.
        clustering_extend(live, cluster_connected_dead, extend_dead, i == 0 ? 60 * cm : 35 * cm, i, 3 * cm,
                          3);
        perf.dump("clustering extend 4", live);
    }
}

ITensorSet::pointer store_trees(const node_t& live, const node_t& dead, const std::string& outpath, int ident,
                                Perf& perf)
{
    // The two paths end in the same "/live" and "/dead" that load_tree() looks for, so a change to
    // one side must be made on the other too.
    ITensor::vector tensors = Aux::TensorDM::as_tensors(live, outpath + "/live");
    perf("output live clusters to tensors");
    const ITensor::vector dead_tensors = Aux::TensorDM::as_tensors(dead, outpath + "/dead");
    tensors.insert(tensors.end(), dead_tensors.begin(), dead_tensors.end());
    perf("output dead clusters to tensors");
    auto set = Aux::TensorDM::as_tensorset(tensors, ident);
    perf("combine tensors");
    return set;
}

} // namespace

MultiAlgBlobClustering::MultiAlgBlobClustering() : Aux::Logger("MultiAlgBlobClustering", "img") {}

Configuration MultiAlgBlobClustering::default_configuration() const
{
    Configuration cfg;
    cfg["inpath"] = m_inpath;
    cfg["outpath"] = m_outpath;
    cfg["vistel_dir"] = m_vistel_dir;
    cfg["save_deadarea"] = m_save_deadarea;
    cfg["dead_live_overlap_offset"] = m_dead_live_overlap_offset;
    return cfg;
}

void MultiAlgBlobClustering::check_configuration(const Configuration& cfg) const
{
    // The defaults supply the known keys and their kinds, but "perf" is not among them and has to
    // be added here.
    check_keys(cfg, key_kinds(default_configuration(), {{"perf", Json::booleanValue}}));
}

void MultiAlgBlobClustering::configure(const Configuration& cfg)
{
    // Each key that is absent keeps the member's present value, which is the built-in default on
    // the first call and the earlier setting on a later one.
    m_inpath = get(cfg, "inpath", m_inpath);
    m_outpath = get(cfg, "outpath", m_outpath);
    m_vistel_dir = get(cfg, "vistel_dir", m_vistel_dir);
    m_save_deadarea = get(cfg, "save_deadarea", m_save_deadarea);
    m_dead_live_overlap_offset = get(cfg, "dead_live_overlap_offset", m_dead_live_overlap_offset);
    m_perf = get(cfg, "perf", m_perf);
}

bool MultiAlgBlobClustering::operator()(const input_pointer& ints, output_pointer& outts)
{
    // Cleared first, so that the caller is not left with an old set at the end of the stream or
    // when a step below raises.
    outts = nullptr;
    if (!ints) {
        log->debug("EOS at call {}", m_count++);
        return true;
    }

    Perf perf(m_perf, log, "starting MultiAlgBlobClustering");
    const int ident = ints->ident();
    const std::string inpath = String::with_ident(m_inpath, ident);
    auto live = load_tree(*ints, inpath, "live", *log);
    perf("loaded live clusters");
    auto dead = load_tree(*ints, inpath, "dead", *log);
    perf("loaded dead clusters");

    const std::string dir = String::format("%s/%d", m_vistel_dir, ident);
    if (!m_vistel_dir.empty()) {
        Persist::assuredir(dir);
        // Has to come before run_passes(), which changes this same tree.
        dump_vistel(*live, String::format("%s/%d-img.json", dir, ident));
        if (m_save_deadarea) {
            dumpe_deadarea(*dead, String::format("%s/%d-channel-deadarea.json", dir, ident));
        }
        perf("loaded dump live clusters to vistel");
    }

    // Both references point into the trees, so neither tree may be released before the last use of
    // its grouping.
    Grouping& live_grouping = *live->value.facade<Grouping>();
    const Grouping& dead_grouping = *dead->value.facade<Grouping>();
    // No step is marked here, because the loading of both trees has been marked already.
    perf.dump("original live clusters", live_grouping, /*shallow=*/false, /*mon=*/false);
    perf.dump("original dead clusters", dead_grouping, /*shallow=*/false, /*mon=*/false);
    run_passes(live_grouping, dead_grouping, m_dead_live_overlap_offset, perf);

    if (!m_vistel_dir.empty()) {
        dump_vistel(*live, String::format("%s/%d-dead-live.json", dir, ident));
        perf("dump live clusters to vistel");
    }

    outts = store_trees(*live, *dead, String::with_ident(m_outpath, ident), ident, perf);
    // Released by hand instead of at the end of the scope, so that the time it takes is marked as
    // a step before `perf` logs its summary.
    live.reset();
    dead.reset();
    perf("clear pc tree memory");
    ++m_count;
    return true;
}

} // namespace Ostrel::Img
