/*
 * Gathers the inputs of one call into a typed tuple. The host passes a vector of `any`, which
 * becomes a tuple of shared pointers to const data for the component's typed operator, and
 * `deliver` stores the result. `InputTuple` fixes both the number of ports and the type of each.
 */
#pragma once

#include "OstrelIface/INode.h"
#include "OstrelUtil/Exceptions.h"
#include "OstrelUtil/TupleHelpers.h"

namespace Ostrel {

class IJoinNodeBase : public INode {
public:
    using any_vector = std::vector<boost::any>;

    NodeCategory category() const override { return joinNode; }

    virtual bool operator()(const any_vector& anyv, boost::any& anyout) = 0;
};

/// One datum from each port in, each of its own type; one out.
template <typename InputTuple, typename OutputType>
class IJoinNode : public IJoinNodeBase {
public:
    using port_helper_type = tuple_helper<InputTuple>;
    using input_tuple_type = typename port_helper_type::template WrappedConst<std::shared_ptr>;
    using input_helper_type = tuple_helper<input_tuple_type>;
    using output_pointer = std::shared_ptr<const OutputType>;

    std::vector<std::string> input_types() const override { return port_helper_type::type_names(); }
    std::vector<std::string> output_types() const override { return port_types<OutputType>(); }

    bool operator()(const any_vector& anyv, boost::any& anyout) override
    {
        constexpr size_t nports = std::tuple_size_v<InputTuple>;
        // The tuple's length is set at compile time but the vector's isn't, so the two are
        // compared before `from_any` converts the entries. For a tuple of two types, a vector of
        // one or of three raises `ValueError`.
        if (anyv.size() != nports) {
            raise<ValueError>("a join node got %d inputs for its %d ports", anyv.size(), nports);
        }
        const input_tuple_type intup = input_helper_type::from_any(anyv);
        return deliver<OutputType>(anyout, [&](output_pointer& out) { return (*this)(intup, out); });
    }

    virtual bool operator()(const input_tuple_type& intup, output_pointer& out) = 0;
};

} // namespace Ostrel
