/*
 * Drives the typed node adapters through their type-erased base interfaces. Small nodes implement
 * the typed call, and each test binds one to its base reference, hands it boxed shared pointers
 * and checks what reaches the caller. Beyond plain results, the tests fix what a refusal, a
 * wrongly typed box or a wrong number of ports does to output that the caller already holds.
 */
#include "OstrelIface/IFaninNode.h"
#include "OstrelIface/IFanoutNode.h"
#include "OstrelIface/IFunctionNode.h"
#include "OstrelIface/IJoinNode.h"
#include "OstrelIface/IQueuedoutNode.h"

#include "OstrelTesting/Raises.h"

#include <gmock/gmock.h>

using namespace Ostrel;
using testing::ElementsAre;
using Testing::raises;

namespace {

// The adapters take any type for their ports, so plain numbers and strings stand in for the data here.
// Every node refuses the number 0.

using IntPtr = std::shared_ptr<const int>;

boost::any datum(int value)
{
    // The const matters: any_cast wants the exact stored type, so a box of shared_ptr<int> would
    // not unbox as IntPtr.
    return std::make_shared<const int>(value);
}

template <typename Anys>
std::vector<int> values(const Anys& anys)
{
    std::vector<int> all;
    for (const boost::any& any : anys) {
        all.push_back(*boost::any_cast<IntPtr>(any));
    }
    return all;
}

template <typename Adapter>
struct Named : Adapter {
    std::string signature() const override { return "test"; }
};

struct Identity : IFunctionNode<int, int> {
    bool operator()(const IntPtr& in, IntPtr& out) override
    {
        // Set even when 0 is refused, so that a test can tell whether the adapter drops the output
        // of a failed call.
        out = in;
        return !in || *in != 0;
    }
};

struct CountUp : Named<IQueuedoutNode<int, int>> {
    bool operator()(const IntPtr& in, output_queue& outq) override
    {
        // Input 1 yields 1 and 2. The assignment replaces the whole queue, so the host's earlier
        // entries survive only if this is not the host's own queue.
        outq = {in, std::make_shared<int>(*in + 1)};
        return *in != 0;
    }
};

struct Digits : Named<IFaninNode<int, int, 2>> {
    bool operator()(const input_vector& invec, IntPtr& out) override
    {
        int number = 0;
        for (const IntPtr& digit : invec) {
            number = 10 * number + *digit;
        }
        out = std::make_shared<int>(number);
        return number != 0;
    }
};

struct Copies : Named<IFanoutNode<int, int, 3>> {
    bool operator()(const IntPtr& in, output_vector& outv) override
    {
        // The input sets the number of outputs: 4 overfills the three ports, 2 underfills them and
        // 0 gives none.
        outv.assign(*in, in);
        return *in != 0;
    }
};

struct AddLength : Named<IJoinNode<std::tuple<int, std::string>, int>> {
    bool operator()(const input_tuple_type& intup, IntPtr& out) override
    {
        out = std::make_shared<int>(*std::get<0>(intup) + std::get<1>(intup)->size());
        return true;
    }
};

TEST(Nodes, FunctionStoresItsOutputOnlyOnSuccessAndPassesNulls)
{
    Identity identity;
    IFunctionNodeBase& node = identity;
    boost::any out = datum(7);

    EXPECT_FALSE(node(datum(0), out));
    EXPECT_THROW(node(boost::any(), out), boost::bad_any_cast);
    EXPECT_THROW(node(std::make_shared<int>(1), out), boost::bad_any_cast);
    EXPECT_EQ(*boost::any_cast<IntPtr>(out), 7);

    // A null pointer of the right type is data and goes through, unlike the empty box above.
    EXPECT_TRUE(node(IntPtr(), out));
    EXPECT_EQ(boost::any_cast<IntPtr>(out), nullptr);
}

TEST(Nodes, QueuedOutAppendsToTheHostsQueue)
{
    CountUp count_up;
    IQueuedoutNodeBase& node = count_up;
    IQueuedoutNodeBase::queuedany queue = {datum(9)};

    EXPECT_TRUE(node(datum(1), queue));
    EXPECT_FALSE(node(datum(0), queue));
    EXPECT_THAT(values(queue), ElementsAre(9, 1, 2));
}

TEST(Nodes, FanInTakesAllItIsGivenInOrder)
{
    Digits digits;
    IFaninNodeBase& node = digits;
    boost::any out;

    // Three inputs pass although the node declares two ports; the number grows from 1 to 12 to
    // 123.
    EXPECT_TRUE(node({datum(1), datum(2), datum(3)}, out));
    EXPECT_FALSE(node({datum(0)}, out));
    EXPECT_THROW(node({datum(4), boost::any()}, out), boost::bad_any_cast);
    EXPECT_EQ(*boost::any_cast<IntPtr>(out), 123);
}

TEST(Nodes, FanOutFillsExactlyItsPorts)
{
    Copies copies;
    IFanoutNodeBase& node = copies;
    IFanoutNodeBase::any_vector outs(5);

    EXPECT_TRUE(node(datum(4), outs));
    // A refusal must return false and not raise, even though it comes with no outputs.
    EXPECT_FALSE(node(datum(0), outs));
    EXPECT_TRUE(raises<ValueError>([&] { node(datum(2), outs); }, "2 outputs for its 3 ports"));
    EXPECT_THAT(values(outs), ElementsAre(4, 4, 4));
}

TEST(Nodes, JoinChecksTheNumberAndTypesOfItsInputs)
{
    AddLength add_length;
    IJoinNodeBase& node = add_length;
    const boost::any text = std::make_shared<const std::string>("abc");
    boost::any out;

    // "i" is the name of int under the Itanium C++ ABI, which GCC and Clang use on Linux.
    EXPECT_THAT(node.input_types(), ElementsAre("i", typeid(std::string).name()));
    EXPECT_TRUE(node({datum(4), text}, out));
    EXPECT_THROW(node({text, datum(4)}, out), boost::bad_any_cast);
    EXPECT_TRUE(raises<ValueError>([&] { node({datum(4)}, out); }, "1 inputs for its 2 ports"));
    EXPECT_TRUE(raises<ValueError>([&] { node({datum(4), text, text}, out); }, "3 inputs"));
    // The 4 plus the three letters of "abc"; the failed calls since then left it in place.
    EXPECT_EQ(*boost::any_cast<IntPtr>(out), 7);
}

} // namespace
