/*
 * Checks that the processor picks a point graph out of a tensor set by its path, hands it to the
 * configured visitors in order and sends out the result under a new path. The visitors used here
 * append a node with a number, so the order of the visits can be read back from the node column. A
 * set without a graph must still give an output, together with a warning.
 */
#include "OstrelImg/PointGraphProcessor.h"

#include "OstrelAux/SimpleTensorSet.h"
#include "OstrelAux/TensorDM.h"
#include "OstrelTesting/Json.h"
#include "OstrelTesting/LogCapture.h"
#include "OstrelTesting/Sampling.h"
#include "OstrelUtil/NamedFactory.h"

#include <gmock/gmock.h>

namespace {

using namespace Ostrel;
using namespace Ostrel::Testing;
using namespace Ostrel::Aux::TensorDM;
using PointCloud::Array;
using PointCloud::Dataset;
using testing::ElementsAre;

// One row is enough, since the tests follow nodes and edges by this number.
Dataset marks(int mark)
{
    return Dataset({{"mark", Array{mark}}});
}

/// Adds a node that carries its mark.
template <int mark>
struct Marker : IPointGraphVisitor {
    void visit(PointGraph& graph) override { graph.nodes().append(marks(mark)); }

    // The processor looks up its visitors by name, so the instance has to exist before a
    // configuration mentions it.
    static void make_instance()
    {
        void* factory =
            make_named_factory_factory<Marker, IPointGraphVisitor>("Marker" + std::to_string(mark));
        static_cast<INamedFactory*>(factory)->create();
    }
};

TEST(PointGraphProcessor, VisitsTheGraphInTheOrderConfigured)
{
    Marker<1>::make_instance();
    Marker<2>::make_instance();
    Img::PointGraphProcessor node;
    configure(node, "{'visitors': ['Marker1']}");
    // Configuring again replaces the list of visitors; if it were added to, Marker1 would also
    // leave a mark before that of Marker2.
    configure(node, "{'visitors': ['Marker2', 'Marker1'], 'inpath': 'w.*', 'outpath': 'graphs/%d'}");

    // This graph comes first in the set but its path does not match 'w.*', so taking simply the
    // first graph would fail.
    ITensor::vector tensors = as_tensors(PointGraph(marks(8)), "other");
    const ITensor::vector wanted = as_tensors(PointGraph(marks(0), marks(9)), "wanted");
    tensors.insert(tensors.end(), wanted.begin(), wanted.end());
    ITensorSet::pointer out;
    ASSERT_TRUE(node(as_tensorset(tensors, 7, json("{'run': 3}")), out));

    EXPECT_EQ(out->ident(), 7);
    EXPECT_EQ(out->metadata(), json("{'run': 3}"));
    // The other graph is not passed on, and appended nodes add rows rather than tensors.
    EXPECT_EQ(out->tensors()->size(), wanted.size());
    // The %d in the output path is filled with the ident of the set.
    const PointGraph graph = as_pointgraph(TensorIndex(out->tensors()), "graphs/7");
    EXPECT_THAT(column<int>(graph.nodes(), "mark"), ElementsAre(0, 2, 1));
    EXPECT_THAT(column<int>(graph.edges(), "mark"), ElementsAre(9));
}

TEST(PointGraphProcessor, AnInputWithoutAGraphGivesAnEmptySet)
{
    Img::PointGraphProcessor node;
    configure(node);
    const LogCapture capture;

    // One set has a tensor that is no graph, the other has no tensors at all.
    const ITensorSet::pointer inputs[] = {as_tensorset(as_tensors(marks(0), "cloud"), 7),
                                          std::make_shared<Aux::SimpleTensorSet>(7)};
    for (const ITensorSet::pointer& in : inputs) {
        ITensorSet::pointer out;
        ASSERT_TRUE(node(in, out));
        EXPECT_EQ(out->ident(), 7);
        // The output has the ident but a null tensor vector, so a receiver must test it before
        // use.
        EXPECT_FALSE(out->tensors());
    }
    EXPECT_THAT(capture.lines(), ElementsAre("warning: no tensor at path .* at call=0",
                                             "warning: no tensor at path .* at call=1"));
}

} // namespace
