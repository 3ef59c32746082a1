#pragma once

#include "OstrelHost/Simulation.h"
#include "OstrelIface/ITensorSet.h"

namespace Ostrel::Bench {

/// How well the live trees of some frames picture the true tracks. "On a track" is within 10 mm of it.
class ImageQuality {
public:
    /// `result` is the chain's output for the frame of that truth.
    void add(const ITensorSet& result, const Host::Truth& truth);

    double solved_over_deposited() const { return m_solved / m_deposited; }

    /// The share of the solved charge in blobs whose centres are on a track.
    double charge_on_tracks() const { return m_solved_on_tracks / m_solved; }

    /// The share of the true track length that has a point within 10 mm.
    double length_found() const { return m_found_length / m_true_length; }

    /// The share of the tracks with 90% of their found length in one cluster, their main one. Each bit of a
    /// track counts for the cluster of its nearest point.
    double whole_tracks() const { return 1.0 * m_nwhole / m_ntracks; }

    /// The share of the tracks whose main cluster has 90% of its charge on them.
    double pure_tracks() const { return 1.0 * m_npure / m_ntracks; }

private:
    double m_deposited = 0;
    double m_solved = 0;
    double m_solved_on_tracks = 0;
    double m_true_length = 0;
    double m_found_length = 0;
    int m_ntracks = 0;
    int m_nwhole = 0;
    int m_npure = 0;
};

} // namespace Ostrel::Bench
