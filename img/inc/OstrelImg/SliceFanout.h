#pragma once

#include "OstrelIface/ISliceFanout.h"
#include "OstrelImg/Fanout.h"

namespace Ostrel::Img {

/// Hands each slice to several nodes, such as one tiling for each anode face.
class SliceFanout : public Fanout<ISliceFanout> {
public:
    explicit SliceFanout(size_t multiplicity = 0) : Fanout("SliceFanout", multiplicity) {}

private:
    void reject(int multiplicity) const override;
    void log_call(const ISlice::pointer& in) const override;
};

} // namespace Ostrel::Img
