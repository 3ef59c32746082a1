/*
 * Takes the blobs out of a cluster graph and hands them on as a single blob set, dropping the
 * graph's other vertices and its edges. A null cluster gives a null set.
 */
#include "OstrelImg/BlobDeclustering.h"

#include "OstrelAux/ClusterHelpers.h"
#include "OstrelAux/SimpleBlob.h"
#include "OstrelUtil/NamedFactory.h"

OSTREL_FACTORY(BlobDeclustering, Ostrel::Img::BlobDeclustering, Ostrel::INamed, Ostrel::IBlobDeclustering)

namespace Ostrel::Img {

BlobDeclustering::BlobDeclustering() : Aux::Logger("BlobDeclustering", "img") {}

bool BlobDeclustering::operator()(const input_pointer& cluster, output_pointer& blobset)
{
    blobset = nullptr;
    if (!cluster) {
        log->debug("EOS at call {}", m_count++);
        return true;
    }
    const cluster_graph_t& graph = cluster->graph();
    log->debug("load cluster {} at call={}: {}", cluster->ident(), m_count, Log::lazy(Aux::dumps, graph));

    IBlob::vector blobs;
    for (const cluster_vertex_t vertex : oftype(graph, 'b')) {
        blobs.push_back(graph[vertex].blob());
    }
    log->debug("declustered {} blobs at call {}", blobs.size(), m_count++);
    // The blobs may come from several slices, so the set names none and carries the cluster's
    // ident instead.
    blobset = std::make_shared<Aux::SimpleBlobSet>(cluster->ident(), nullptr, std::move(blobs));
    return true;
}

} // namespace Ostrel::Img
