#pragma once

#include "OstrelIface/IAnodePlane.h"
#include "OstrelIface/IConfigurable.h"

#include <unordered_map>

namespace Ostrel::Host {

/// An anode of rectangular faces, each with three planes of evenly spaced wires. In mm and radians:
///
///     {"ident": 0,
///      "faces": [{"ident": 0, "anode_x": 0, "cathode_x": 5280, "y": [-1770, 1770], "z": [0, 9216],
///                 "planes": [{"angle": 0, "pitch": 3, "nwires": 3072, "first_channel": 5120}, ...]}]}
///
/// The planes come in the order u, v, w. Wires at angle a run along (0, cos a, sin a), are centred on the
/// face's centre and are numbered along (0, -sin a, cos a). In place of "first_channel" a plane may give
/// "channels", one ident per wire, so that wrapped wires share a channel.
class AnodePlane : public IAnodePlane, public IConfigurable {
public:
    Configuration default_configuration() const override;
    void check_configuration(const Configuration& cfg) const override;
    void configure(const Configuration& cfg) override;

    int ident() const override { return m_ident; }
    const IAnodeFace::vector& faces() const override { return m_faces; }
    IAnodeFace::pointer face(int ident) const override;
    WirePlaneId channel_planeid(int channel) const override;
    /// In ascending order, which is that of the channels' `index()`.
    std::vector<int> channel_idents() const override { return m_channel_idents; }
    IChannel::pointer channel(int ident) const override;

private:
    int m_ident = 0;
    IAnodeFace::vector m_faces;
    std::vector<int> m_channel_idents;
    std::unordered_map<int, IChannel::pointer> m_channels;
};

} // namespace Ostrel::Host
