#pragma once

#include "OstrelIface/IConfigurable.h"
#include "OstrelIface/ISliceFrameSink.h"

namespace Ostrel::Img {

/// Ends a stream of slice frames, and keeps nothing of it. It reads no configuration.
class SlicesSink : public ISliceFrameSink, public IConfigurable {
public:
    void configure(const Configuration& cfg) override { m_cfg = cfg; }

    bool operator()(const ISliceFrame::pointer&) override { return true; }

private:
    Configuration m_cfg;
};

} // namespace Ostrel::Img
