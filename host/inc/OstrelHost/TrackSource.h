#pragma once

#include "OstrelHost/Simulation.h"
#include "OstrelIface/IConfigurable.h"
#include "OstrelIface/IFrameSource.h"

namespace Ostrel::Host {

/// Simulated frames of straight tracks, with the idents 0, 1, 2 and so on.
///
/// - "anode": the "type:name" of the anode plane
/// - "nframes": how many frames
/// - "ntracks": tracks per frame
/// - "seed": of the random numbers
/// - "dead_fraction": the share of the channels that is dead, from 0 to 1
/// - "nticks": samples per trace
class TrackSource : public IFrameSource, public IConfigurable {
public:
    Configuration default_configuration() const override;
    void configure(const Configuration& cfg) override;

    bool operator()(IFrame::pointer& out) override;

    /// Of the latest frame.
    const Truth& truth() const { return m_truth; }

private:
    std::string m_anode_tn = "AnodePlane";
    int m_nframes = 1;
    SimulationParams m_params;

    IAnodePlane::pointer m_anode;
    int m_next_ident = 0;
    Truth m_truth;
};

} // namespace Ostrel::Host
