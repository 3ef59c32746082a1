/*
 * Carries one datum through a node. The host calls the generic operator, which unwraps the input
 * and runs the component's typed operator inside `deliver`, so a false result leaves the host's
 * output untouched.
 */
#pragma once

#include "OstrelIface/INode.h"

namespace Ostrel {

class IFunctionNodeBase : public INode {
public:
    NodeCategory category() const override { return functionNode; }

    virtual bool operator()(const boost::any& anyin, boost::any& anyout) = 0;
};

/// One datum in, one out.
template <typename InputType, typename OutputType>
class IFunctionNode : public IFunctionNodeBase {
public:
    using input_pointer = std::shared_ptr<const InputType>;
    using output_pointer = std::shared_ptr<const OutputType>;

    std::string signature() const override { return encoded_name<IFunctionNode>(); }
    std::vector<std::string> input_types() const override { return port_types<InputType>(); }
    std::vector<std::string> output_types() const override { return port_types<OutputType>(); }

    bool operator()(const boost::any& anyin, boost::any& anyout) override
    {
        // Binds to the pointer inside `anyin` without copying it. The match is exact: even a
        // shared pointer to non-const data throws. A null passes the cast, so the typed operator
        // has to handle it.
        const auto& in = boost::any_cast<const input_pointer&>(anyin);
        return deliver<OutputType>(anyout, [&](output_pointer& out) { return (*this)(in, out); });
    }

    virtual bool operator()(const input_pointer& in, output_pointer& out) = 0;
};

} // namespace Ostrel
