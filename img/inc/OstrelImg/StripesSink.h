#pragma once

#include "OstrelIface/ISinkNode.h"
#include "OstrelIface/IStripeSet.h"

namespace Ostrel {

/// Ends a stream of stripe sets.
class IStripeSetSink : public ISinkNode<IStripeSet> {
public:
    std::string signature() const override { return encoded_name<IStripeSetSink>(); }
};

} // namespace Ostrel

namespace Ostrel::Img {

/// Asks each set for its stripes, as a real consumer would, and keeps nothing of them.
class StripesSink : public IStripeSetSink {
public:
    bool operator()(const IStripeSet::pointer& set) override;
};

} // namespace Ostrel::Img
