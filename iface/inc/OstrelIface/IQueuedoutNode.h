#pragma once

#include "OstrelIface/INode.h"

#include <deque>

namespace Ostrel {

class IQueuedoutNodeBase : public INode {
public:
    using queuedany = std::deque<boost::any>;

    NodeCategory category() const override { return queuedoutNode; }

    /// Appends to `outanyq`. At the end of a stream that held nothing but that end (no datum came since the
    /// start or the last null), `ostrel-host` drops all that the node appends but the nulls.
    virtual bool operator()(const boost::any& anyin, queuedany& outanyq) = 0;

    /// Whether an input or an output of this node is a null.
    virtual bool is_end(const boost::any& datum) const = 0;
};

/// One datum in, any number out on one port.
template <typename InputType, typename OutputType>
class IQueuedoutNode : public IQueuedoutNodeBase {
public:
    using input_pointer = std::shared_ptr<const InputType>;
    using output_pointer = std::shared_ptr<const OutputType>;
    using output_queue = std::deque<output_pointer>;

    std::vector<std::string> input_types() const override { return port_types<InputType>(); }
    std::vector<std::string> output_types() const override { return port_types<OutputType>(); }

    bool operator()(const boost::any& anyin, queuedany& outanyq) override
    {
        output_queue outq;
        if (!(*this)(boost::any_cast<const input_pointer&>(anyin), outq)) {
            return false;
        }
        for (output_pointer& out : outq) {
            outanyq.emplace_back(std::move(out));
        }
        return true;
    }

    bool is_end(const boost::any& datum) const override
    {
        const auto* in = boost::any_cast<input_pointer>(&datum);
        return in ? !*in : !boost::any_cast<const output_pointer&>(datum);
    }

    virtual bool operator()(const input_pointer& in, output_queue& outq) = 0;
};

} // namespace Ostrel
