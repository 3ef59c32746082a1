#pragma once

#include "OstrelIface/IBlobSetFanout.h"
#include "OstrelImg/Fanout.h"

namespace Ostrel::Img {

/// Hands each blob set to several nodes.
class BlobSetFanout : public Fanout<IBlobSetFanout> {
public:
    explicit BlobSetFanout(size_t multiplicity = 0) : Fanout("BlobSetFanout", multiplicity) {}

private:
    void reject(int multiplicity) const override;
    void log_call(const IBlobSet::pointer& in) const override;
};

} // namespace Ostrel::Img
