#pragma once

#include "OstrelAux/Logger.h"
#include "OstrelIface/IAnodePlane.h"
#include "OstrelIface/IConfigurable.h"
#include "OstrelIface/IFrameFilter.h"

#include <string>
#include <vector>

namespace Ostrel::Img {

/// Zeroes the samples under a channel mask, which the frame must have. Only the traces of the listed tags are
/// passed on, grouped by tag; one that the mask doesn't change is shared with the input.
///
/// - "anode": the "type:name" of an anode plane; it must exist, but is not read
/// - "cm_tag": the name of the mask
/// - "trace_tags": the tags to mask and keep; a repeated one counts once, and only the first is reported back
class FrameMasking : public Aux::Logger, public IFrameFilter, public IConfigurable {
public:
    FrameMasking();

    bool operator()(const IFrame::pointer& in, IFrame::pointer& out) override;

    void configure(const Configuration& cfg) override;
    Configuration default_configuration() const override;

private:
    IAnodePlane::pointer m_anode;
    std::string m_cm_tag = "bad";
    std::vector<std::string> m_trace_tags = {"gauss"};
};

} // namespace Ostrel::Img
