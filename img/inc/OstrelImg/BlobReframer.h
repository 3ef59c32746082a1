#pragma once

#include "OstrelAux/Logger.h"
#include "OstrelIface/IClusterFramer.h"
#include "OstrelIface/IConfigurable.h"

#include <string>

namespace Ostrel::Img {

/// Turns a cluster back into a frame, by spreading the activity of each slice that has a blob evenly over its
/// ticks.
///
/// The frame has the ident, time and tick of the one that was sliced. It has one trace per channel, in
/// channel order, from tick 0 to the end of that frame's traces or of the last slice, whichever is later. A
/// cluster without blobs gives a frame without traces, with the cluster's ident.
///
/// - "frame_tag": given to each frame
class BlobReframer : public Aux::Logger, public IClusterFramer, public IConfigurable {
public:
    explicit BlobReframer(const std::string& frame_tag = "reframe");

    Configuration default_configuration() const override;
    void configure(const Configuration& cfg) override;

    bool operator()(const ICluster::pointer& in, IFrame::pointer& out) override;

private:
    std::string m_frame_tag;
};

} // namespace Ostrel::Img
