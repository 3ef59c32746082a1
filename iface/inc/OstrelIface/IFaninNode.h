#pragma once

#include "OstrelIface/INode.h"

namespace Ostrel {

class IFaninNodeBase : public INode {
public:
    using any_vector = std::vector<boost::any>;

    NodeCategory category() const override { return faninNode; }

    virtual bool operator()(const any_vector& anyv, boost::any& anyout) = 0;
};

/// One datum of one type from each port in, one out. With a multiplicity of 0 the component decides the
/// number of ports, and overrides `input_types`.
template <typename InputType, typename OutputType, int FaninMultiplicity = 0>
class IFaninNode : public IFaninNodeBase {
public:
    using input_pointer = std::shared_ptr<const InputType>;
    using input_vector = std::vector<input_pointer>;
    using output_pointer = std::shared_ptr<const OutputType>;

    std::vector<std::string> input_types() const override { return port_types<InputType>(FaninMultiplicity); }
    std::vector<std::string> output_types() const override { return port_types<OutputType>(); }

    bool operator()(const any_vector& anyv, boost::any& anyout) override
    {
        input_vector invec;
        invec.reserve(anyv.size());
        for (const boost::any& anyin : anyv) {
            invec.push_back(boost::any_cast<const input_pointer&>(anyin));
        }
        return deliver<OutputType>(anyout, [&](output_pointer& out) { return (*this)(invec, out); });
    }

    virtual bool operator()(const input_vector& invec, output_pointer& out) = 0;
};

} // namespace Ostrel
