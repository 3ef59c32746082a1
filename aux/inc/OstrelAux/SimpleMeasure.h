#pragma once

#include "OstrelIface/IMeasure.h"

#include <utility>

namespace Ostrel::Aux {

/// Its maker may set the members before handing it on.
class SimpleMeasure : public IMeasure {
public:
    explicit SimpleMeasure(int ident, WirePlaneId planeid = WirePlaneId(), value_t signal = {},
                           IChannel::vector channels = {})
        : id(ident), wpid(planeid), sig(signal), chans(std::move(channels))
    {
    }

    /// `id`; or, if that is negative or the largest int, the smallest ident of the channels.
    int ident() const override;
    value_t signal() const override { return sig; }
    WirePlaneId planeid() const override { return wpid; }
    const IChannel::vector& channels() const override { return chans; }

    int id;
    WirePlaneId wpid;
    value_t sig;
    IChannel::vector chans;
};

} // namespace Ostrel::Aux
