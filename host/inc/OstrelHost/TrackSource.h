#pragma once

#include "OstrelAux/Logger.h"
#include "OstrelHost/Simulation.h"
#include "OstrelIface/IConfigurable.h"
#include "OstrelIface/IFrameSource.h"

namespace Ostrel::Host {

/// Simulated frames of straight tracks, with the idents 0, 1, 2 and so on. The true tracks are logged at
/// level info; a program gets them, and the depositions, from `simulate`.
///
/// - "anode": the "type:name" of the anode plane
/// - "nframes": how many frames
/// - "ntracks": tracks per frame
/// - "seed": of the random numbers
/// - "dead_fraction": the share of the channels that is dead, from 0 to 1
/// - "nticks": samples per trace
class TrackSource : public Aux::Logger, public IFrameSource, public IConfigurable {
public:
    TrackSource() : Aux::Logger("TrackSource", "io") {}

    Configuration default_configuration() const override;
    void configure(const Configuration& cfg) override;

    bool operator()(IFrame::pointer& out) override;

private:
    std::string m_anode_tn = "AnodePlane";
    int m_nframes = 1;
    SimulationParams m_params;

    IAnodePlane::pointer m_anode;
    int m_next_ident = 0;
};

} // namespace Ostrel::Host
