/*
 * Ends a stream at a component. The host's `any` is unwrapped for the typed operator, whose result
 * goes straight back to the host. A null arrives here too, so the component must test its input
 * before reading it.
 */
#pragma once

#include "OstrelIface/INode.h"

namespace Ostrel {

class ISinkNodeBase : public INode {
public:
    NodeCategory category() const override { return sinkNode; }

    virtual bool operator()(const boost::any& anyin) = 0;
};

/// One datum in, nothing out.
template <typename InputType>
class ISinkNode : public ISinkNodeBase {
public:
    using input_pointer = std::shared_ptr<const InputType>;

    std::string signature() const override { return encoded_name<ISinkNode>(); }
    std::vector<std::string> input_types() const override { return port_types<InputType>(); }

    bool operator()(const boost::any& anyin) override
    {
        return (*this)(boost::any_cast<const input_pointer&>(anyin));
    }

    virtual bool operator()(const input_pointer& in) = 0;
};

} // namespace Ostrel
