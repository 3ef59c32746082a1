#pragma once

#include "OstrelUtil/Interface.h"
#include "OstrelUtil/Type.h"

#include <boost/any.hpp>

#include <memory>
#include <string>
#include <vector>

namespace Ostrel {

/// A component with ports, which a host connects into a graph.
///
/// Each kind of node has a base with a generic operator over `boost::any`, for the host, and an adapter
/// template that turns it into a typed operator, for the component. Each `any` holds exactly the shared
/// pointer to the const data interface of its port, or `boost::bad_any_cast` is thrown. A null pointer marks
/// the end of a stream and travels like any datum. Outputs are stored only if the typed operator returns
/// true.
class INode : public IComponent<INode> {
public:
    enum NodeCategory {
        unknown,
        sourceNode,
        sinkNode,
        functionNode,
        queuedoutNode,
        joinNode,
        splitNode,
        faninNode,
        fanoutNode,
        multioutNode,
        hydraNode,
    };

    virtual NodeCategory category() const = 0;

    /// The `encoded_name` of the node's named interface.
    virtual std::string signature() const = 0;

    /// How many calls may run at once.
    virtual int concurrency() const { return 1; }

    /// For each port, the `encoded_name` of its data interface.
    virtual std::vector<std::string> input_types() const { return {}; }
    virtual std::vector<std::string> output_types() const { return {}; }

    virtual void reset() {}

protected:
    /// The type list of `count` ports of one data interface.
    template <typename Data>
    static std::vector<std::string> port_types(size_t count = 1)
    {
        return std::vector<std::string>(count, encoded_name<Data>());
    }

    /// Runs `produce` on a null pointer, and stores what it leaves there if it returns true.
    template <typename Data, typename Produce>
    static bool deliver(boost::any& anyout, Produce produce)
    {
        std::shared_ptr<const Data> out;
        const bool ok = produce(out);
        if (ok) {
            anyout = std::move(out);
        }
        return ok;
    }
};

} // namespace Ostrel
