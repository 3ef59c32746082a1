// Every component of the plug-in as a host meets it: by symbol, registry and generic operator.

#include "OstrelHost/Graph.h"
#include "OstrelIface/IBlobDeclustering.h"
#include "OstrelIface/IBlobDepoFill.h"
#include "OstrelIface/IBlobSampler.h"
#include "OstrelIface/IBlobSampling.h"
#include "OstrelIface/IBlobSetFanin.h"
#include "OstrelIface/IBlobSetFanout.h"
#include "OstrelIface/IBlobSetFramer.h"
#include "OstrelIface/IBlobSetSink.h"
#include "OstrelIface/IClusterFanin.h"
#include "OstrelIface/IClusterFaninTensorSet.h"
#include "OstrelIface/IClusterFanout.h"
#include "OstrelIface/IClusterFilter.h"
#include "OstrelIface/IClusterFramer.h"
#include "OstrelIface/IClustering.h"
#include "OstrelIface/IConfigurable.h"
#include "OstrelIface/IFrameFilter.h"
#include "OstrelIface/IFrameSlicer.h"
#include "OstrelIface/IFrameSlices.h"
#include "OstrelIface/INamed.h"
#include "OstrelIface/ISliceFanout.h"
#include "OstrelIface/ISliceFrameSink.h"
#include "OstrelIface/ISliceStriper.h"
#include "OstrelIface/ITensorSetFilter.h"
#include "OstrelIface/ITiling.h"
#include "OstrelImg/StripesSink.h"
#include "OstrelUtil/NamedFactory.h"
#include "OstrelUtil/PluginManager.h"

#include "OstrelTesting/Detectors.h"
#include "OstrelTesting/Json.h"

#include <gmock/gmock.h>

#include <fstream>
#include <regex>

using namespace Ostrel;

namespace {

using Anys = std::vector<boost::any>;
using Names = std::vector<std::string>;

/// The type names of some ports, and a null for each.
struct Ports {
    // In port order, and in the form that input_types() and output_types() of a node give, so that
    // the lists compare directly.
    Names types;
    Anys nulls;
};

// Both lists get one entry for each type, in the order given: ports<ICluster, IDepoSet>() has two
// names and two nulls. A boost::any remembers the exact type it holds, so each null is a typed
// shared pointer and not a plain nullptr.
template <typename... Data>
Ports ports()
{
    return {{typeid(Data).name()...}, {std::shared_ptr<const Data>()...}};
}

/// The components of one interface.
struct Family {
    // A reference to the registry itself, not a copy of its contents.
    FactoryRegistry& registry;
    std::string signature;
    int category;
    Ports in;
    Ports out;
    // The complete set: the test compares it for equality, so a component that is registered but
    // not listed here fails as well as one that is listed but not registered.
    std::set<std::string> names;
    /// What they need beyond their defaults.
    std::string config;
};

// The interface type supplies both the registry and the expected signature, so the two can't drift
// apart.
template <typename IType>
Family family(int category, Ports in, Ports out, std::set<std::string> names, std::string config = "{}")
{
    return {Factory::registry<IType>(), typeid(IType).name(), category, in, out, names, config};
}

// The values must equal the categories of INode, as check_node() compares them as numbers. `tool`
// stands for a component that is no INode at all, for which check_node() is not run.
enum Category { tool = 0, sink = 2, function = 3, queued = 4, join = 5, fan_in = 7, fan_out = 8 };

// The names in these families add up to the 39 that the test counts, so adding or removing a
// component changes that number too.
std::vector<Family> families()
{
    const Ports frame = ports<IFrame>(), slice = ports<ISlice>(), blobs = ports<IBlobSet>();
    const Ports cluster = ports<ICluster>(), tensors = ports<ITensorSet>(), none;
    // The multiplicity must agree with the two ports that the families using it declare.
    // DeadLiveMerging and PointTreeBuilding are given none, and are expected to have two inputs by
    // default.
    const std::string anode = "{'anode': 'AnodePlane'}", two = "{'multiplicity': 2}";
    // Refers to the BlobSampler instance called "listed", the name under which the test creates
    // each component. The family of BlobSampler stands first, so that instance has been made and
    // configured before the components that refer to it.
    const std::string samplers = "{'samplers': {'3d': 'BlobSampler:listed'}}";
    return {
        family<IBlobSampler>(tool, none, none, {"BlobSampler"}),
        family<IFrameFilter>(
            function, frame, frame,
            {"FrameMasking", "CMMModifier", "ChargeErrorFrameEstimator", "FrameQualityTagging"}, anode),
        family<IFrameSlicer>(function, frame, ports<ISliceFrame>(), {"MaskSlicer", "SumSlicer"}, anode),
        family<IFrameSlices>(queued, frame, slice, {"MaskSlices", "SumSlices"}, anode),
        family<ISliceFanout>(fan_out, slice, ports<ISlice, ISlice>(), {"SliceFanout"}, two),
        family<ITiling>(function, slice, blobs, {"GridTiling"}, anode),
        family<ISliceStriper>(function, slice, ports<IStripeSet>(), {"NaiveStriper"}),
        family<IBlobSetFanin>(fan_in, ports<IBlobSet, IBlobSet>(), blobs, {"BlobSetSync", "BlobSetMerge"},
                              two),
        family<IBlobSetFanout>(fan_out, blobs, ports<IBlobSet, IBlobSet>(), {"BlobSetFanout"}, two),
        family<IBlobSetFramer>(function, blobs, frame, {"BlobSetReframer"}),
        family<IBlobSetSink>(sink, blobs, none, {"JsonBlobSetSink"}),
        family<ISliceFrameSink>(sink, ports<ISliceFrame>(), none, {"SlicesSink"}),
        family<IStripeSetSink>(sink, ports<IStripeSet>(), none, {"StripesSink"}),
        family<IClustering>(queued, blobs, cluster, {"BlobClustering"}),
        family<IClusterFilter>(function, cluster, cluster,
                               {"BlobGrouping", "ChargeSolving", "BlobSolving", "LCBlobRemoval",
                                "LocalGeomClustering", "GlobalGeomClustering", "InSliceDeghosting",
                                "ProjectionDeghosting", "ShadowGhosting", "TestClusterShadow"}),
        family<IClusterFanout>(fan_out, cluster, ports<ICluster, ICluster>(), {"ClusterFanout"}, two),
        family<IClusterFanin>(fan_in, ports<ICluster, ICluster>(), cluster, {"DeadLiveMerging"}),
        family<IBlobDepoFill>(join, ports<ICluster, IDepoSet>(), cluster, {"BlobDepoFill"},
                              "{'speed': 0.001}"),
        family<IBlobDeclustering>(function, cluster, blobs, {"BlobDeclustering"}),
        family<IClusterFramer>(function, cluster, frame, {"BlobReframer"}),
        family<IBlobSampling>(function, blobs, tensors, {"BlobSampling"}, samplers),
        family<IClusterFaninTensorSet>(fan_in, ports<ICluster, ICluster>(), tensors, {"PointTreeBuilding"},
                                       samplers),
        family<ITensorSetFilter>(function, tensors, tensors,
                                 {"MultiAlgBlobClustering", "PointGraphProcessor"}),
    };
}

// These must be absent from the registry of INamed, and the other listed components present in it.
const std::set<std::string> unnamed = {"CMMModifier",     "ChargeErrorFrameEstimator",
                                       "FrameMasking",    "FrameQualityTagging",
                                       "JsonBlobSetSink", "NaiveStriper",
                                       "SlicesSink",      "StripesSink"};
const std::set<std::string> unconfigurable = {"BlobDeclustering", "StripesSink"};

/// What a node gives for one call.
Anys call(INode& node, const Anys& in)
{
    // One empty slot for each output port: a sink gives back an empty list, and a fan-out finds
    // its slots ready.
    Anys out(node.output_types().size());
    IQueuedoutNodeBase::queuedany queue;
    // The category decides which base is called. The casts are to references, so a node without
    // the base that its category promises throws std::bad_cast.
    switch (node.category()) {
    case INode::sinkNode:
        EXPECT_TRUE(dynamic_cast<ISinkNodeBase&>(node)(in[0]));
        return out;
    case INode::functionNode:
        EXPECT_TRUE(dynamic_cast<IFunctionNodeBase&>(node)(in[0], out[0]));
        return out;
    case INode::joinNode:
        EXPECT_TRUE(dynamic_cast<IJoinNodeBase&>(node)(in, out[0]));
        return out;
    case INode::faninNode:
        EXPECT_TRUE(dynamic_cast<IFaninNodeBase&>(node)(in, out[0]));
        return out;
    case INode::fanoutNode:
        EXPECT_TRUE(dynamic_cast<IFanoutNodeBase&>(node)(in[0], out));
        return out;
    default:
        // Such a node may queue as many data as it likes, so the length of the result comes from
        // the queue and not from the number of ports.
        EXPECT_TRUE(dynamic_cast<IQueuedoutNodeBase&>(node)(in[0], queue));
        return Anys(queue.begin(), queue.end());
    }
}

// The type is compared first, since any_cast throws on a datum of another type. An empty any holds
// the type void and matches none, so an output that the node never set gives false.
template <typename... Data>
bool is_null_of(const boost::any& datum)
{
    return (
        (datum.type() == typeid(typename Data::pointer) && !boost::any_cast<typename Data::pointer>(datum)) ||
        ...);
}

void check_node(INode& node, const std::string& name, const Family& family)
{
    EXPECT_EQ(node.category(), family.category);
    EXPECT_EQ(node.signature(), family.signature);
    EXPECT_EQ(node.concurrency(), 1);
    // Fatal, unlike the checks above, because the call relies on both: it passes one null for each
    // expected input, and sizes the outputs by what the node states.
    ASSERT_EQ(node.input_types(), family.in.types);
    ASSERT_EQ(node.output_types(), family.out.types);

    Anys out = call(node, family.in.nulls);
    if (name == "BlobClustering") {
        // It first gives up what it has collected, be that nothing.
        ASSERT_NE(boost::any_cast<ICluster::pointer>(out.at(0)), nullptr);
        // Two data came out, an empty cluster and the null after it. With the first gone, the rest
        // is checked like the output of the other nodes.
        out.erase(out.begin());
    }
    // For a sink both sizes are 0, and the loop below has nothing to check.
    ASSERT_EQ(out.size(), family.out.types.size());
    for (const boost::any& datum : out) {
        EXPECT_TRUE(
            (is_null_of<IFrame, ISlice, ISliceFrame, IStripeSet, IBlobSet, ICluster, ITensorSet>(datum)));
    }
}

TEST(Components, AreRegisteredHaveTheirPortsAndPassTheEndOfStreamOn)
{
    // Comes before the loop, which expects the registries to be filled and the factory symbols to
    // be found.
    Host::load_plugins();
    Testing::example_detector();

    size_t count = 0;
    for (const Family& family : families()) {
        EXPECT_EQ(family.registry.known_types(), family.names);
        for (const std::string& name : family.names) {
            SCOPED_TRACE(name);
            ++count;
            // Two bools that differ mean that exactly one is true: the component is either
            // registered as INamed or listed in `unnamed`. The next check works alike; StripesSink
            // is in both lists, so it must be in neither registry.
            EXPECT_NE(Factory::registry<INamed>().known_types().contains(name), unnamed.contains(name));
            EXPECT_NE(Factory::registry<IConfigurable>().known_types().contains(name),
                      unconfigurable.contains(name));

            // For GridTiling this gives "make_GridTiling_factory".
            const std::string symbol = "make_" + name + "_factory";
            const Plugin* plugin = PluginManager::instance().find(symbol);
            ASSERT_NE(plugin, nullptr);
            // The symbol is a function without arguments that returns the factory as a void*. The
            // static_cast holds only if that pointer was made from an INamedFactory*, as a void*
            // carries no type to adjust by.
            auto* factory = static_cast<INamedFactory*>(reinterpret_cast<void* (*)()>(plugin->raw(symbol))());
            // Compares addresses: the symbol and the registry must lead to one and the same
            // factory object.
            EXPECT_EQ(family.registry.lookup_factory(name), factory);

            const Interface::pointer instance = factory->create("listed");
            if (!unconfigurable.contains(name)) {
                Testing::configure(dynamic_cast<IConfigurable&>(*instance), family.config);
            }
            const auto node = std::dynamic_pointer_cast<INode>(instance);
            // A tool must not be a node, and each other component must be one.
            ASSERT_EQ(node == nullptr, family.category == tool);
            if (node) {
                // A fatal failure in there leaves only check_node(), so the remaining components
                // are still tested.
                check_node(*node, name, family);
            }
        }
    }
    EXPECT_EQ(count, 39);
}

/// The first group of each match.
Names matches(const std::string& text, const std::string& pattern)
{
    const std::regex expression(pattern);
    // The iterators refer to `expression`, so the matches are copied into strings before it goes
    // out of scope. The empty braces make the end iterator.
    return {std::sregex_token_iterator(text.begin(), text.end(), expression, 1), {}};
}

// Tries the key with a null value, which may be refused for its type although the key is known. So
// only a message that begins with "unknown key" counts as a no, and this relies on that wording.
bool knows_key(const std::string& type, const std::string& key)
{
    const auto component = Factory::lookup<IConfigurable>(type, "documented", true);
    try {
        component->check_configuration(Testing::json("{'" + key + "': null}"));
        return true;
    } catch (const ValueError& error) {
        return !errstr(error).starts_with("unknown key");
    }
}

TEST(Components, KnowEveryKeyInTheReference)
{
    Host::load_plugins();
    std::ifstream reference(OSTREL_EXAMPLES_DIR "/../docs/components.md");
    Names types, keys;
    bool in_key_table = false;
    for (std::string line; std::getline(reference, line);) {
        // A table begins at its heading row and lasts as long as lines start with a bar. The
        // heading row itself passes through the search for keys too, but has no word in backticks
        // in its first column.
        in_key_table = line.starts_with("| Key | Default") || (in_key_table && line.starts_with('|'));
        if (line.starts_with("### ")) {
            // A heading may name several types, and the tables up to the next such heading belong
            // to all of them.
            types = matches(line, R"((\w+))");
        } else if (in_key_table) {
            // Some keys of a shared table are those of one type only.
            for (const std::string& key : matches(line.substr(0, line.find('|', 1)), R"(`(\w+)`)")) {
                EXPECT_TRUE(
                    std::ranges::any_of(types, [&](const auto& type) { return knows_key(type, key); }))
                    << types.front() << ": " << key;
                keys.push_back(key);
            }
        }
    }
    // If the reference can't be opened, or its tables have another heading, the loop finds no keys
    // and checks nothing. These four show that rows were really read.
    EXPECT_THAT(keys, testing::IsSupersetOf({"faces", "org_llimit", "samplers", "drift_speed"}));
    EXPECT_TRUE(knows_key("DeadLiveMerging", "multiplicity"));
}

} // namespace
