#pragma once

#include "OstrelIface/IConfigurable.h"
#include "OstrelIface/ISliceStriper.h"

namespace Ostrel::Img {

/// Groups the channels of a slice into stripes: those that a chain of neighbouring wires of one plane
/// connects.
///
/// Stripes and their channels are in the order of the slice's activity, and a stripe's ident is the position
/// of its first channel there.
///
/// - "gap": the largest difference of wire indices between neighbours; negative for no limit
class NaiveStriper : public ISliceStriper, public IConfigurable {
public:
    Configuration default_configuration() const override;
    void configure(const Configuration& cfg) override;

    bool operator()(const ISlice::pointer& slice, IStripeSet::pointer& out) override;

private:
    static constexpr int default_gap = 1;

    size_t m_gap = default_gap;
};

} // namespace Ostrel::Img
