#pragma once

#include "OstrelIface/IAnodePlane.h"
#include "OstrelIface/IDepoSet.h"
#include "OstrelIface/IFrame.h"
#include "OstrelUtil/Units.h"

#include <set>
#include <vector>

namespace Ostrel::Host {

/// mm/ns.
inline constexpr double simulated_drift_speed = 0.001101;

/// Per sample, in electrons; also the wiener summary of every trace.
inline constexpr double simulated_noise = 100;

/// A straight track.
struct Track {
    Point start;
    Point end;

    double length() const { return (end - start).magnitude(); }

    /// From the point to the nearest point of the track.
    double distance(const Point& point) const;
};

struct SimulationParams {
    int ntracks = 30;
    int seed = 1;
    /// The share of the channels that is dead.
    double dead_fraction = 0;
    int nticks = 9592;
};

/// What a simulated frame is a picture of.
struct Truth {
    std::vector<Track> tracks;
    /// Each lies where it was made, and has the time at which it reaches the wires.
    IDepoSet::pointer depos;
    /// In electrons.
    double charge = 0;
};

struct Event {
    /// At time 0, with one trace per channel under "gauss" and under "wiener", and the mask "bad".
    IFrame::pointer frame;
    Truth truth;
};

/// Tracks 1 to 3 m long, or as long as fits the detector and the readout, in random directions; and dead
/// channels in runs of 16. The tracks depend only on the seed and the ident, the dead channels on the seed.
Event simulate(const IAnodePlane& anode, const SimulationParams& params, int ident = 0);

/// The given tracks and dead channels. Of `params`, only the seed (for the noise) and the ticks count.
Event simulate(const IAnodePlane& anode, const std::vector<Track>& tracks, const std::set<int>& dead_channels,
               const SimulationParams& params, int ident = 0);

} // namespace Ostrel::Host
