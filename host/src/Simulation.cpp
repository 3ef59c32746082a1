/*
 * Simulates straight tracks through an anode's drift volumes and returns a readout frame together
 * with the truth behind it. One overload draws tracks and dead channels and hands them to the
 * other, which cuts each track into point charges. The distance to a face's first plane gives a
 * charge its arrival time; Signals then spreads it over the ticks and wires of every plane. Noise
 * follows once all charges are in, and dead channels are zeroed last. Random numbers come from
 * streams seeded by the parameters, so equal input draws equal numbers.
 */
#include "OstrelHost/Simulation.h"

#include "OstrelAux/SimpleDepo.h"
#include "OstrelAux/SimpleFrame.h"
#include "OstrelAux/SimpleTrace.h"
#include "OstrelUtil/Exceptions.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <numeric>
#include <random>
#include <unordered_map>

namespace Ostrel::Host {

namespace {

constexpr double electrons_per_length = 5000 / units::mm;
constexpr double smearing = 1.2 * units::mm;
constexpr double nsigma = 3;
/// Below the smearing, so that a track's signal shows no beads.
constexpr double depo_spacing = 1 * units::mm;
constexpr double shortest_track = 1 * units::m;
constexpr double longest_track = 3 * units::m;
constexpr size_t dead_run = 16;

/// The standard's distributions differ from library to library; its engines don't.
class Random {
public:
    // The values enter the seed, so reordering them changes what is drawn. With separate streams,
    // another number of tracks leaves the dead channels as they are.
    enum Stream { tracks, dead_channels, noise };

    Random(int seed, Stream stream, int ident = 0)
    {
        std::seed_seq sequence{seed, static_cast<int>(stream), ident};
        m_engine.seed(sequence);
    }

    double uniform(double low = 0, double high = 1)
    {
        // The top 53 bits, as many as a double's significand holds, times 2^-53 give a fraction
        // from 0 to just below 1.
        return low + (high - low) * std::ldexp(static_cast<double>(m_engine() >> 11), -53);
    }

    // `count` must not be 0.
    size_t below(size_t count) { return m_engine() % count; }

    double normal()
    {
        // The Box-Muller transform. Subtracting from 1 keeps the logarithm's argument above 0,
        // since uniform() can return 0 but not 1.
        const double radius = std::sqrt(-2 * std::log(1 - uniform()));
        return radius * std::cos(azimuth());
    }

    Vector direction()
    {
        // A uniform cosine, rather than a uniform angle, spreads directions evenly over the
        // sphere.
        const double cosine = uniform(-1, 1);
        const double sine = std::sqrt(1 - cosine * cosine);
        const double phi = azimuth();
        return {cosine, sine * std::cos(phi), sine * std::sin(phi)};
    }

private:
    double azimuth() { return uniform(0, 2 * std::numbers::pi); }

    std::mt19937_64 m_engine;
};

double drift_distance(const IAnodeFace& face, const Point& point)
{
    return face.planes().front()->pimpos().distance(point, 0);
}

/// Where charge is read out in full: in the drift volume, within the readout's reach, and clear of the edges.
BoundingBox fiducial_volume(const IAnodeFace& face, int nticks)
{
    Point low = face.sensitive().min();
    Point high = face.sensitive().max();
    const double reach = nticks * Aux::default_tick * simulated_drift_speed;
    // An x end beyond the reach moves in by the excess, whichever side the planes are on: with a
    // reach of 2 m, an end 2.5 m away moves by 0.5 m.
    low.x(low.x() + std::max(0.0, drift_distance(face, low) - reach));
    high.x(high.x() - std::max(0.0, drift_distance(face, high) - reach));

    // 3 * 1.2 mm = 3.6 mm on each side, just where induce() cuts off the spread of a charge.
    const Vector margin = Vector(1, 1, 1) * (nsigma * smearing);
    const Vector room = high - low - 2 * margin;
    // Past this check low stays below high on each axis, as random_track() needs.
    if (std::min({room.x(), room.y(), room.z()}) <= 0) {
        raise<ValueError>("face %d and %d ticks leave no room for a track: enlarge them", face.ident(),
                          nticks);
    }
    return {low + margin, high - margin};
}

Track random_track(const BoundingBox& volume, Random& random)
{
    const Vector direction = random.direction();
    const Vector size = volume.max() - volume.min();
    double length = random.uniform(shortest_track, longest_track);
    for (size_t axis = 0; axis < 3; ++axis) {
        // A track covers length * |direction| along an axis: 2 m of room and a component of 0.8
        // allow 2.5 m at most. A component of 0 gives infinity and so no limit. The result may
        // fall below shortest_track.
        length = std::min(length, size[axis] / std::abs(direction[axis]));
    }
    const Vector half = direction * (length / 2);
    Point middle;
    for (size_t axis = 0; axis < 3; ++axis) {
        const double clearance = std::abs(half[axis]);
        // Keeping the middle half the track's extent away from both sides puts both ends inside
        // the volume.
        middle[axis] = random.uniform(volume.min()[axis] + clearance, volume.max()[axis] - clearance);
    }
    return {middle - half, middle + half};
}

std::set<int> random_dead_channels(const IAnodePlane& anode, const SimulationParams& params)
{
    const std::vector<int> idents = anode.channel_idents();
    // Channels die in runs of neighbours in the anode's list. Rounding up keeps the rest: 100
    // channels make 7 runs, the last of 4.
    std::vector<size_t> runs((idents.size() + dead_run - 1) / dead_run);
    std::iota(runs.begin(), runs.end(), size_t{0});
    const size_t ndead = std::min<size_t>(runs.size(), std::lround(params.dead_fraction * runs.size()));

    // Takes no event number, so all events of one seed share their dead channels.
    Random random(params.seed, Random::dead_channels);
    std::set<int> dead;
    for (size_t drawn = 0; drawn < ndead; ++drawn) {
        // A shuffle that stops after `ndead` steps: each drawn run moves to the front, out of
        // reach of later draws, so none comes up twice.
        std::swap(runs[drawn], runs[drawn + random.below(runs.size() - drawn)]);
        const size_t first = runs[drawn] * dead_run;
        dead.insert(idents.begin() + first, idents.begin() + std::min(first + dead_run, idents.size()));
    }
    return dead;
}

/// The samples of every channel, by the channel's position in the anode's list.
class Signals {
public:
    Signals(const IAnodePlane& anode, int nticks)
        : m_ticks(nticks, 0, nticks * Aux::default_tick), m_idents(anode.channel_idents()),
          m_samples(m_idents.size(), ITrace::ChargeSequence(nticks))
    {
        for (size_t position = 0; position < m_idents.size(); ++position) {
            m_position[m_idents[position]] = position;
        }
    }

    /// Every plane sees the whole charge.
    void induce(const IAnodeFace& face, const IDepo& depo)
    {
        // Dividing by the drift speed turns the extent along the drift into a spread in time.
        const BinShares in_time =
            spread(m_ticks, depo.time(), depo.extent_long() / simulated_drift_speed, nsigma);
        for (const IWirePlane::pointer& plane : face.planes()) {
            const Pimpos& pimpos = plane->pimpos();
            const BinShares in_pitch =
                spread(pimpos.region_binning(), pimpos.distance(depo.pos()), depo.extent_tran(), nsigma);
            for (int wire = in_pitch.first; const double wire_share : in_pitch.shares) {
                // Bins of the pitch binning serve as wire indices. Wires that share a channel add
                // to the same samples.
                ITrace::ChargeSequence& samples = m_samples[m_position.at(plane->wires()[wire++]->channel())];
                for (int tick = in_time.first; const double tick_share : in_time.shares) {
                    samples[tick++] += static_cast<float>(depo.charge() * wire_share * tick_share);
                }
            }
        }
    }

    void add_noise(Random& random)
    {
        for (ITrace::ChargeSequence& samples : m_samples) {
            for (float& sample : samples) {
                // Samples without signal stay exactly 0, so noise must come after the last
                // induce().
                if (sample != 0) {
                    sample += static_cast<float>(simulated_noise * random.normal());
                }
            }
        }
    }

    IFrame::pointer frame(int ident, const std::set<int>& dead_channels) &&
    {
        Waveform::ChannelMaskMap masks;
        Waveform::ChannelRangeMap& bad = masks["bad"];
        for (const int channel : dead_channels) {
            // Comes after the noise, so that a dead channel reads exactly 0 over all the ticks its
            // mask covers.
            std::ranges::fill(m_samples[m_position.at(channel)], 0.0f);
            bad[channel] = {{0, m_ticks.nbins()}};
        }

        const size_t nchannels = m_idents.size();
        // Each channel gets two traces with equal samples: of 3 channels, "gauss" has the indices
        // 0 to 2 and "wiener" 3 to 5. The first takes a copy, as the second moves the samples
        // away.
        ITrace::vector traces(2 * nchannels);
        IFrame::trace_list_t gauss, wiener;
        for (size_t position = 0; position < nchannels; ++position) {
            gauss.push_back(position);
            wiener.push_back(nchannels + position);
            const int channel = m_idents[position];
            traces[gauss.back()] = std::make_shared<Aux::SimpleTrace>(channel, 0, m_samples[position]);
            traces[wiener.back()] =
                std::make_shared<Aux::SimpleTrace>(channel, 0, std::move(m_samples[position]));
        }
        auto frame = std::make_shared<Aux::SimpleFrame>(ident, 0, std::move(traces), Aux::default_tick,
                                                        std::move(masks));
        frame->tag_traces("gauss", std::move(gauss));
        frame->tag_traces("wiener", std::move(wiener), IFrame::trace_summary_t(nchannels, simulated_noise));
        return frame;
    }

private:
    Binning m_ticks;
    // Must stay declared before m_samples, which the constructor sizes by it.
    std::vector<int> m_idents;
    std::unordered_map<int, size_t> m_position;
    std::vector<ITrace::ChargeSequence> m_samples;
};

/// Null outside all drift volumes.
const IAnodeFace* face_seeing(const IAnodePlane& anode, const Point& point)
{
    for (const IAnodeFace::pointer& face : anode.faces()) {
        if (face->sensitive().inside(point)) {
            return face.get();
        }
    }
    return nullptr;
}

} // namespace

double Track::distance(const Point& point) const
{
    const Vector direction = (end - start).norm();
    // Clamping makes a point past either end measure its distance to that end, not to the endless
    // line.
    const double along = std::clamp((point - start).dot(direction), 0.0, length());
    return (point - start - direction * along).magnitude();
}

Event simulate(const IAnodePlane& anode, const SimulationParams& params, int ident)
{
    Random random(params.seed, Random::tracks, ident);
    std::vector<Track> tracks;
    for (int count = 0; count < params.ntracks; ++count) {
        const IAnodeFace& face = *anode.faces()[random.below(anode.faces().size())];
        tracks.push_back(random_track(fiducial_volume(face, params.nticks), random));
    }
    return simulate(anode, tracks, random_dead_channels(anode, params), params, ident);
}

Event simulate(const IAnodePlane& anode, const std::vector<Track>& tracks, const std::set<int>& dead_channels,
               const SimulationParams& params, int ident)
{
    Signals signals(anode, params.nticks);
    IDepo::vector depos;
    double total_charge = 0;
    for (const Track& track : tracks) {
        // Rounding up keeps steps within depo_spacing: 2.5 mm make 3 steps, with charges at 1/6,
        // 1/2 and 5/6 of the track.
        const int nsteps = static_cast<int>(std::ceil(track.length() / depo_spacing));
        for (int step = 0; step < nsteps; ++step) {
            const Point place = track.start + (track.end - track.start) * ((step + 0.5) / nsteps);
            // Parts of a track outside all drift volumes leave no depo and don't count towards
            // total_charge.
            if (const IAnodeFace* face = face_seeing(anode, place)) {
                const double arrival = drift_distance(*face, place) / simulated_drift_speed;
                const double charge = electrons_per_length * track.length() / nsteps;
                depos.push_back(
                    std::make_shared<Aux::SimpleDepo>(place, arrival, charge, smearing, smearing));
                signals.induce(*face, *depos.back());
                total_charge += charge;
            }
        }
    }
    // A stream of its own gives the same noise sequence whether the tracks were drawn or passed
    // in.
    Random random(params.seed, Random::noise, ident);
    signals.add_noise(random);
    return {std::move(signals).frame(ident, dead_channels),
            {tracks, std::make_shared<Aux::SimpleDepoSet>(ident, std::move(depos)), total_charge}};
}

} // namespace Ostrel::Host
