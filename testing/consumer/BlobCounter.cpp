// A user's own plug-in: a sink that prints how many blobs and groups of blobs each cluster has.

#include "OstrelAux/ClusterHelpers.h"
#include "OstrelIface/ISinkNode.h"
#include "OstrelImg/Projection2D.h"
#include "OstrelUtil/NamedFactory.h"

#include <iostream>

using namespace Ostrel;

struct BlobCounter : ISinkNode<ICluster> {
    bool operator()(const ICluster::pointer& cluster) override
    {
        if (cluster) {
            std::cout << "counted " << Aux::summarize(cluster->graph()).nblobs << " blobs in "
                      << Img::Projection2D::get_geom_clusters(cluster->graph()).size() << " groups\n";
        }
        return true;
    }
};

OSTREL_FACTORY(BlobCounter, BlobCounter, INode)
