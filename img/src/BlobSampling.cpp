/*
 * Samples every blob of a set with every named sampler and packs the clouds into a tensor set.
 * Each blob becomes one node under a common root, and the finished tree is converted to tensors
 * that carry the ident of the blob set.
 */
#include "OstrelImg/BlobSampling.h"

#include "OstrelAux/TensorDM.h"
#include "OstrelUtil/NamedFactory.h"
#include "OstrelUtil/PointTree.h"

OSTREL_FACTORY(BlobSampling, Ostrel::Img::BlobSampling, Ostrel::INamed, Ostrel::IBlobSampling,
               Ostrel::IConfigurable)

namespace Ostrel::Img {

namespace {

using PointCloud::Tree::Points;

// Builds the content of one node: one cloud per sampler, stored under the sampler's name, so
// clouds of different samplers stay apart.
Points sample_clouds(const named_samplers_t& samplers, const IBlob::pointer& blob, int blob_index)
{
    Points value;
    for (const auto& [name, sampler] : samplers) {
        value.local_pcs()[name] = sampler->sample_blob(blob, blob_index);
    }
    return value;
}

} // namespace

BlobSampling::BlobSampling() : Aux::Logger("BlobSampling", "img") {}

Configuration BlobSampling::default_configuration() const
{
    Configuration cfg;
    cfg["datapath"] = m_datapath;
    return cfg;
}

void BlobSampling::check_configuration(const Configuration& cfg) const
{
    check_keys(cfg, key_kinds(default_configuration(), {{"samplers", Json::objectValue}}));
}

void BlobSampling::configure(const Configuration& cfg)
{
    m_datapath = get(cfg, "datapath", m_datapath);
    read_samplers(cfg, m_samplers, *log);
}

bool BlobSampling::operator()(const input_pointer& in, output_pointer& out)
{
    out = nullptr;
    if (!in) {
        log->debug("EOS at call {}", m_count++);
        return true;
    }

    const IBlob::vector& blobs = in->blobs();
    PointCloud::Tree::node_t root;
    // The index is the blob's place in the set, and a null blob uses one up. Of the blobs A, null
    // and B, the samplers see A with 0 and B with 2, and the root gets two nodes.
    for (int index = 0; index < std::ssize(blobs); ++index) {
        if (blobs[index]) {
            root.insert(sample_clouds(m_samplers, blobs[index], index));
        } else {
            log->debug("skipping null blob {} of {}", index, blobs.size());
        }
    }

    const int ident = in->ident();
    // The set's ident goes into the path along with `m_datapath`.
    const ITensor::vector tensors = Aux::TensorDM::as_tensors(root, String::with_ident(m_datapath, ident));
    out = Aux::TensorDM::as_tensorset(tensors, ident, Json::objectValue);
    log->debug("sampled {} blobs from set {} making {} tensors at call {}", blobs.size(), ident,
               tensors.size(), m_count++);
    return true;
}

} // namespace Ostrel::Img
