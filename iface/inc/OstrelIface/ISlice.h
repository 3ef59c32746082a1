#pragma once

#include "OstrelIface/IChannel.h"
#include "OstrelIface/IFrame.h"
#include "OstrelUtil/Measurement.h"

#include <memory_resource>
#include <unordered_map>

namespace Ostrel {

/// The charge that each channel saw in one window of time.
class ISlice : public IData<ISlice> {
public:
    using value_t = Measurement::float32;

    struct IdentHash {
        using is_transparent = void;
        size_t operator()(int ident) const { return static_cast<size_t>(ident); }
        size_t operator()(const IChannel::pointer& channel) const { return (*this)(channel->ident()); }
    };
    struct IdentEq {
        using is_transparent = void;
        bool operator()(int ident, const IChannel::pointer& channel) const
        {
            return ident == channel->ident();
        }
        bool operator()(const IChannel::pointer& channel, int ident) const
        {
            return ident == channel->ident();
        }
        bool operator()(const IChannel::pointer& a, const IChannel::pointer& b) const
        {
            return a == b || a->ident() == b->ident();
        }
    };
    /// Channels of equal ident are one key, so the order of the entries never depends on addresses. `find`
    /// takes a bare ident too.
    using map_t = std::pmr::unordered_map<IChannel::pointer, value_t, IdentHash, IdentEq>;

    virtual IFrame::pointer frame() const = 0;
    virtual int ident() const = 0;
    /// In ns. The summing slicers include the frame's time; the masking slicers don't.
    virtual double start() const = 0;
    virtual double span() const = 0;
    virtual const map_t& activity() const = 0;
};

} // namespace Ostrel
