/*
 * Runs the node that turns a set of blobs into a tensor set, and reads the result back as a tree
 * of point clouds. Each blob becomes a child of the root and holds one cloud for each configured
 * sampler, under the sampler's key. The samplers are made beforehand by `make_sampler`, whose
 * result goes into the node's configuration as the name to look up.
 */
#include "OstrelImg/BlobSampling.h"

#include "OstrelAux/SimpleBlob.h"
#include "OstrelAux/TensorDM.h"
#include "OstrelTesting/Blobs.h"
#include "OstrelTesting/Detectors.h"
#include "OstrelTesting/Json.h"
#include "OstrelTesting/Raises.h"
#include "OstrelTesting/Sampling.h"
#include "OstrelUtil/NamedFactory.h"

#include <gmock/gmock.h>

namespace {

using namespace Ostrel;
using namespace Ostrel::Testing;
using testing::ElementsAre;

TEST(BlobSampling, GivesEachBlobACloudFromEachSampler)
{
    const Detector& detector = small_detector();
    const ISlice::pointer slice = make_slice(*detector.anode, 3);
    const auto blob = [&](int ident) {
        const WireRanges wires = wires_at(*detector.face(), {0, 10, 100.0 * ident}, 3);
        return make_blob(ident, 0, tiled_shape(*detector.face(), wires), slice, detector.face());
    };
    // The null blob gets no child, but it still counts in `blob_index`, which therefore runs 0, 2.
    const IBlob::vector blobs = {blob(4), nullptr, blob(5)};

    Img::BlobSampling node;
    configure(node, "{'samplers': {'3d': '" + make_sampler("{'extra': ['blob_.*']}") + "'}}");
    // A second configuration adds to the samplers of the first, so both clouds are expected below.
    configure(node, "{'samplers': {'out.line': '" + make_sampler("{'strategy': 'corner'}") + "'}}");
    ITensorSet::pointer out;
    ASSERT_TRUE(node(std::make_shared<Aux::SimpleBlobSet>(7, slice, blobs), out));

    EXPECT_EQ(out->ident(), 7);
    EXPECT_EQ(out->metadata(), json("{}"));
    const auto root = Aux::TensorDM::as_pctree(out->tensors(), "pointtrees/7");
    ASSERT_TRUE(root);
    ASSERT_EQ(root->nchildren(), 2u);
    // Maps the blob's position to that of its child: 0 to 0, and 2 to 1.
    for (const size_t index : {0, 2}) {
        const auto& clouds = root->children()[index / 2]->value.local_pcs();
        EXPECT_THAT(column<size_t>(clouds.at("3d"), "blob_index"), ElementsAre(index));
        EXPECT_THAT(column<int>(clouds.at("3d"), "blob_ident"), ElementsAre(blobs[index]->ident()));
        EXPECT_EQ(clouds.at("out.line").size_major(), blobs[index]->shape().corners().size());
    }
}

TEST(BlobSampling, NeedsTheKeySamplersButNoSampler)
{
    Img::BlobSampling node;
    EXPECT_TRUE(raises<ValueError>([&] { configure(node); }, "add at least one entry to the \"samplers\""));
    EXPECT_TRUE(raises<ValueError>([&] { configure(node, "{'samplers': {'a': ''}}"); },
                                   "empty type/name for sampler \"a\""));
    EXPECT_TRUE(
        raises<FactoryException>([&] { configure(node, "{'samplers': {'a': 'BlobSampler:none'}}"); }));

    // An empty `samplers` object is accepted, unlike a missing one. The node is still usable after
    // the refused configurations, and a set without slice or blobs gives a root without children.
    configure(node, "{'samplers': {}, 'datapath': 'fixed'}");
    ITensorSet::pointer out;
    node(std::make_shared<Aux::SimpleBlobSet>(7, nullptr), out);
    const auto root = Aux::TensorDM::as_pctree(out->tensors(), "fixed");
    ASSERT_TRUE(root);
    EXPECT_EQ(root->nchildren(), 0u);
}

} // namespace
