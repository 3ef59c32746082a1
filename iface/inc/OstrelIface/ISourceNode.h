#pragma once

#include "OstrelIface/INode.h"

namespace Ostrel {

class ISourceNodeBase : public INode {
public:
    NodeCategory category() const override { return sourceNode; }

    virtual bool operator()(boost::any& anyout) = 0;

    /// Whether an output of this source is its null.
    virtual bool is_end(const boost::any& anyout) const = 0;

    /// Its null, with which a host can end the stream early.
    virtual boost::any end() const = 0;
};

/// Gives one datum for each call, and a null when it has no more.
template <typename OutputType>
class ISourceNode : public ISourceNodeBase {
public:
    using output_pointer = std::shared_ptr<const OutputType>;

    std::vector<std::string> output_types() const override { return port_types<OutputType>(); }

    bool operator()(boost::any& anyout) override
    {
        return deliver<OutputType>(anyout, [&](output_pointer& out) { return (*this)(out); });
    }

    bool is_end(const boost::any& anyout) const override
    {
        return !boost::any_cast<const output_pointer&>(anyout);
    }

    boost::any end() const override { return output_pointer(); }

    virtual bool operator()(output_pointer& out) = 0;
};

} // namespace Ostrel
