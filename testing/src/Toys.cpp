// One toy component of each node kind, over streams of plain ints.

#include "OstrelAux/Logger.h"
#include "OstrelIface/IConfigurable.h"
#include "OstrelIface/IFaninNode.h"
#include "OstrelIface/IFanoutNode.h"
#include "OstrelIface/IFunctionNode.h"
#include "OstrelIface/IJoinNode.h"
#include "OstrelIface/IQueuedoutNode.h"
#include "OstrelIface/ISinkNode.h"
#include "OstrelIface/ISourceNode.h"
#include "OstrelUtil/NamedFactory.h"

#include <iostream>

using namespace Ostrel;

namespace {

using IntPtr = std::shared_ptr<const int>;

// The nodes below call this just for values; a null input is answered with a null pointer instead.
IntPtr number(int value)
{
    return std::make_shared<int>(value);
}

// Joins the logger with the node interface given as `Adapter`, so that a toy has little more to
// write than its call operator.
template <typename Adapter>
struct Toy : Aux::Logger, Adapter {
    Toy() : Aux::Logger("Toy", "test") {}
    std::string signature() const override { return "toy"; }
};

/// Gives 1 to "count", and says so.
struct Count : Toy<ISourceNode<int>>, IConfigurable {
    void check_configuration(const Configuration& cfg) const override
    {
        check_keys(cfg, {{"count", Json::intValue}});
    }
    // The present count serves as the default, so a configuration without the key leaves it
    // unchanged.
    void configure(const Configuration& cfg) override { count = get(cfg, "count", count); }

    // After the last number it still returns true but leaves `out` untouched. With a count of 2,
    // the calls give 1, then 2, then nothing.
    bool operator()(IntPtr& out) override
    {
        if (given < count) {
            out = number(++given);
            std::cout << "gives " << given << '\n';
        }
        return true;
    }

    int count = 2;
    int given = 0;
};

/// Gives "factor" × input + "offset". Raises for a result of 13, and fails for 7.
struct Scale : Toy<IFunctionNode<int, int>>, IConfigurable {
    Configuration default_configuration() const override
    {
        Configuration cfg;
        cfg["factor"] = 10;
        cfg["offset"] = 0;
        return cfg;
    }

    // A missing key counts as 0 here, not as the default of 10, so the defaults must be overlaid
    // before the call.
    void configure(const Configuration& cfg) override
    {
        factor = get<int>(cfg, "factor");
        offset = get<int>(cfg, "offset");
    }

    // With a factor of 10, an input of 1 raises for an offset of 3, and returns false for an
    // offset of -3. In both cases `out` is already set. A null input gives a null output and true.
    bool operator()(const IntPtr& in, IntPtr& out) override
    {
        out = in ? number(factor * *in + offset) : nullptr;
        if (out && *out == 13) {
            raise<ValueError>("an unlucky\nnumber");
        }
        return !out || *out != 7;
    }

    // Until `configure` has run, both are 0 and any number gives 0.
    int factor = 0;
    int offset = 0;
};

/// Gives every input twice, the null too.
struct Twice : Toy<IQueuedoutNode<int, int>> {
    bool operator()(const IntPtr& in, output_queue& outq) override
    {
        // Replaces whatever the queue held; both entries share the one int.
        outq = {in, in};
        return true;
    }
};

/// Gives the input and its negative.
struct Mirror : Toy<IFanoutNode<int, int, 2>> {
    // An input of 5 gives 5 and -5, the first being the input pointer itself. A null gives two
    // nulls.
    bool operator()(const IntPtr& in, output_vector& outv) override
    {
        outv = {in, in ? number(-*in) : nullptr};
        return true;
    }
};

// Gives the sum of its two inputs, or null as soon as one of them is null.
struct Add : Toy<IFaninNode<int, int, 2>> {
    bool operator()(const input_vector& invec, IntPtr& out) override
    {
        out = invec[0] && invec[1] ? number(*invec[0] + *invec[1]) : nullptr;
        return true;
    }
};

// Takes the second input from the first, so the order of the ports matters: 5 and 3 give 2, 3 and
// 5 give -2. A null on either side gives null.
struct Subtract : Toy<IJoinNode<std::tuple<int, int>, int>> {
    bool operator()(const input_tuple_type& intup, IntPtr& out) override
    {
        const auto& [left, right] = intup;
        out = left && right ? number(*left - *right) : nullptr;
        return true;
    }
};

/// Prints its instance name and each input.
struct Print : Toy<ISinkNode<int>> {
    bool operator()(const IntPtr& in) override
    {
        std::cout << get_name() << ' ' << (in ? std::to_string(*in) : "null") << '\n';
        return true;
    }
};

/// Its first construction throws.
struct Reluctant : Print {
    Reluctant()
    {
        // Shared by all objects and raised before the throw, so the failed try counts and the next
        // one succeeds.
        static int tries = 0;
        if (++tries == 1) {
            raise<RuntimeError>("not yet");
        }
    }
};

/// Has more ports than fit in memory.
struct Sprawling : Add {
    // Throws when asked for its port types, not on construction, so the object itself can be made.
    std::vector<std::string> input_types() const override { throw std::bad_alloc(); }
};

} // namespace

OSTREL_FACTORY(Count, Count, INamed, IConfigurable)
OSTREL_FACTORY(Scale, Scale, INamed, IFunctionNodeBase, IConfigurable)
OSTREL_FACTORY(Twice, Twice, INamed)
OSTREL_FACTORY(Mirror, Mirror, INamed)
OSTREL_FACTORY(Add, Add, INamed)
OSTREL_FACTORY(Subtract, Subtract, INamed)
OSTREL_FACTORY(Print, Print, INamed)
OSTREL_FACTORY(Reluctant, Reluctant, INamed)
OSTREL_FACTORY(Sprawling, Sprawling, INamed)

extern "C" void* make_Nothing_factory()
{
    // The symbol can be found under its plain name, thanks to the C linkage, but a caller gets no
    // factory from it.
    return nullptr;
}
