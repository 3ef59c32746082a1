#pragma once

#include "OstrelHost/Simulation.h"
#include "OstrelUtil/Configuration.h"

#include <array>
#include <map>
#include <string>

namespace Ostrel::Testing {

/// An anode that components can find under the name `tn`.
struct Detector {
    std::string tn;
    IAnodePlane::pointer anode;
    /// How many ticks cover its drift volume.
    int nticks;
    Configuration config;

    /// Its first face.
    const IAnodeFace::pointer& face() const { return anode->faces().front(); }

    Host::Event simulate(int ntracks, int seed = 1, double dead_fraction = 0, int ident = 0) const;
    Host::Event simulate(const std::vector<Host::Track>& tracks, const std::set<int>& dead_channels = {},
                         int ident = 0) const;
};

/// "AnodePlane:`name`", with the given configuration.
Detector make_detector(const std::string& name, const Configuration& cfg);

/// A new ident for each channel of a detector, by the old one.
using Renumbering = std::map<int, int>;

/// The first face's channels numbered from `first`, the planes' blocks in the order of `planes` (indices),
/// and the wires of each plane in their order or, with a seed other than 0, in a random order.
Renumbering renumbering(const Detector& detector, int first, const std::array<int, 3>& planes = {0, 1, 2},
                        unsigned seed = 0);

/// "AnodePlane:`name`": the detector's wires, each read by the channel of the new ident.
Detector renumbered(const Detector& detector, const std::string& name, const Renumbering& renumbering);

/// "AnodePlane", as in examples/detector.json; "WaveformMap" then exists too. A frame takes 629 MB.
const Detector& example_detector();

/// The example's wires on a small face: x from 0 to 550, y from -300 to 300 and z from 0 to 1200 mm; 1000
/// ticks; 376, 376 and 400 wires, read by the channels 0 to 1151.
const Detector& small_detector();

/// Two faces back to back, 0 drifting from x = 10 to 560 and 1 from -10 to -560 mm, with y from -300 to 300
/// and z from 0 to 600 mm. The 180 u and 180 v wires (±35.7°, 4.669 mm) of each face wrap around both and
/// share the channels 0 to 149 and 1000 to 1149; the 125 w wires (4.8 mm) have those from 2000 and from 3000.
const Detector& wrapped_detector();

} // namespace Ostrel::Testing
