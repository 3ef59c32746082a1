/*
 * Gives one simulated frame for each call until the configured number is reached, and null from
 * then on. configure() must come first, as it looks up the anode that the simulation needs. It
 * also sets the running number back to 0, so a source configured again starts over.
 */
#include "OstrelHost/TrackSource.h"

#include "OstrelUtil/NamedFactory.h"

OSTREL_FACTORY(TrackSource, Ostrel::Host::TrackSource, Ostrel::INamed, Ostrel::IFrameSource,
               Ostrel::IConfigurable)

namespace Ostrel::Host {

Configuration TrackSource::default_configuration() const
{
    Configuration cfg;
    cfg["anode"] = m_anode_tn;
    cfg["nframes"] = m_nframes;
    cfg["ntracks"] = m_params.ntracks;
    cfg["seed"] = m_params.seed;
    cfg["dead_fraction"] = m_params.dead_fraction;
    cfg["nticks"] = m_params.nticks;
    return cfg;
}

void TrackSource::configure(const Configuration& cfg)
{
    m_anode_tn = get(cfg, "anode", m_anode_tn);
    m_anode = Factory::lookup_tn<IAnodePlane>(m_anode_tn);
    m_nframes = get_at_least(cfg, "nframes", m_nframes, 0);
    m_params.ntracks = get_at_least(cfg, "ntracks", m_params.ntracks, 0);
    m_params.nticks = get_at_least(cfg, "nticks", m_params.nticks, 1);
    m_params.seed = get(cfg, "seed", m_params.seed);

    const double dead_fraction = get(cfg, "dead_fraction", m_params.dead_fraction);
    // Put as a negation so that NaN, for which both comparisons are false, is refused too.
    if (!(0 <= dead_fraction && dead_fraction <= 1)) {
        raise<ValueError>("\"dead_fraction\" is %g: it must be from 0 to 1", dead_fraction);
    }
    m_params.dead_fraction = dead_fraction;
    m_next_ident = 0;
}

bool TrackSource::operator()(IFrame::pointer& out)
{
    out = nullptr;
    // Past the last frame the call still returns true, and the null in `out` tells the end. With
    // "nframes" at 0, the first call does so.
    if (m_next_ident < m_nframes) {
        const Event event = simulate(*m_anode, m_params, m_next_ident++);
        out = event.frame;
        for (const Track& track : event.truth.tracks) {
            log->info("frame {} has a track from {} to {}", out->ident(), fmt::streamed(track.start),
                      fmt::streamed(track.end));
        }
    }
    return true;
}

} // namespace Ostrel::Host
