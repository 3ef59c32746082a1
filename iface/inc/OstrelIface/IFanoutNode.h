#pragma once

#include "OstrelIface/INode.h"
#include "OstrelUtil/Exceptions.h"

namespace Ostrel {

class IFanoutNodeBase : public INode {
public:
    using any_vector = std::vector<boost::any>;

    NodeCategory category() const override { return fanoutNode; }

    /// Leaves one entry for each output port in `anyv`.
    virtual bool operator()(const boost::any& anyin, any_vector& anyv) = 0;
};

/// One datum in, one of one type out on each port. With a multiplicity of 0 the component decides the number
/// of ports, and overrides `output_types`.
template <typename InputType, typename OutputType, int FanoutMultiplicity = 0>
class IFanoutNode : public IFanoutNodeBase {
public:
    using input_pointer = std::shared_ptr<const InputType>;
    using output_pointer = std::shared_ptr<const OutputType>;
    using output_vector = std::vector<output_pointer>;

    std::vector<std::string> input_types() const override { return port_types<InputType>(); }
    std::vector<std::string> output_types() const override
    {
        return port_types<OutputType>(FanoutMultiplicity);
    }

    bool operator()(const boost::any& anyin, any_vector& anyv) override
    {
        output_vector outv;
        if (!(*this)(boost::any_cast<const input_pointer&>(anyin), outv)) {
            return false;
        }
        const size_t mult = output_types().size();
        if (outv.size() < mult) {
            raise<ValueError>("a fan-out node gave %d outputs for its %d ports", outv.size(), mult);
        }
        anyv.assign(outv.begin(), outv.begin() + mult);
        return true;
    }

    virtual bool operator()(const input_pointer& in, output_vector& outv) = 0;
};

} // namespace Ostrel
