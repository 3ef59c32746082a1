/*
 * Gives each blob of a cluster the charge that a set of depositions puts into it. The blobs are
 * grouped by anode face, and for each group `fill_face` sets up a `FaceFill`, which cuts the blobs
 * into stretches of wire sorted by slice bin and wire. Each deposition is then spread in time, in
 * pitch and along the wire, and the product of the three shares goes to the stretches it meets.
 * The results go into a copy of the graph, so the input cluster stays unchanged.
 */
#include "OstrelImg/BlobDepoFill.h"

#include "OstrelAux/ClusterHelpers.h"
#include "OstrelAux/DepoTools.h"
#include "OstrelAux/SimpleCluster.h"
#include "OstrelAux/SliceTools.h"
#include "OstrelUtil/IndexedSet.h"
#include "OstrelUtil/NamedFactory.h"

#include <algorithm>
#include <cmath>
#include <limits>

OSTREL_FACTORY(BlobDepoFill, Ostrel::Img::BlobDepoFill, Ostrel::INamed, Ostrel::IBlobDepoFill,
               Ostrel::IConfigurable)

namespace Ostrel::Img {

namespace {

// The two vectors run in parallel. `blobs_by_face` makes an entry only for a face that has a blob,
// so `blobs.front()` is valid later on.
struct FaceBlobs {
    std::vector<cluster_vertex_t> vertices;
    IBlob::vector blobs;
};

/// In the order of each face's first blob.
std::vector<FaceBlobs> blobs_by_face(const cluster_graph_t& graph)
{
    IndexedSet<const IAnodeFace*> faces;
    std::vector<FaceBlobs> by_face;
    for (const cluster_vertex_t vertex : oftype(graph, 'b')) {
        const IBlob::pointer& blob = graph[vertex].blob();
        if (!blob->face() || !blob->slice()) {
            raise<ValueError>("blob %d needs a face and a slice to be filled", blob->ident());
        }
        // A new face gets the next free position, and the resize then makes room for it. Blobs on
        // the faces A, B, A go to the entries 0, 1, 0.
        const int position = faces(blob->face().get());
        by_face.resize(faces.size());
        by_face[position].vertices.push_back(vertex);
        by_face[position].blobs.push_back(blob);
    }
    return by_face;
}

Binning slice_binning(const IBlob::vector& blobs)
{
    ISlice::vector slices;
    slices.reserve(blobs.size());
    for (const IBlob::pointer& blob : blobs) {
        slices.push_back(blob->slice());
    }
    return Aux::binning(slices.begin(), slices.end());
}

/// The charge that depositions put into the blobs of one face.
class FaceFill {
public:
    // All blobs must lie on the face of the first one, and that face must have the plane `pindex`,
    // which `fill_face` checks beforehand. The object refers to `blobs` without copying it, so the
    // vector must outlive it.
    FaceFill(const IBlob::vector& blobs, int pindex, double nsigma)
        : m_blobs(blobs), m_pimpos(blobs.front()->face()->plane(pindex)->pimpos()),
          m_coords(blobs.front()->face()->raygrid()), m_layer(pindex + RayGrid::nbounds_layers),
          m_nsigma(nsigma), m_sbins(slice_binning(blobs)), m_charges(blobs.size())
    {
        for (size_t blob = 0; blob < blobs.size(); ++blob) {
            add_segments(blob);
        }
        std::ranges::stable_sort(m_segments, {}, &Segment::cell);
    }

    /// Adds a deposition that reaches the wires at `tmean`, with the standard deviation `tsigma` (ns).
    void add(const IDepo& depo, double tmean, double tsigma)
    {
        // A deposition with a negative coordinate on the plane's axis 0 adds no charge.
        if (m_pimpos.distance(depo.pos(), 0) < 0) {
            return;
        }
        const BinShares in_time = spread(m_sbins, tmean, tsigma, m_nsigma);
        const BinShares in_pitch =
            spread(m_pimpos.region_binning(), m_pimpos.distance(depo.pos()), depo.extent_tran(), m_nsigma);

        for (int sbin = in_time.first; sbin < in_time.end(); ++sbin) {
            // The wires of one slice bin form a contiguous run in the sorted segments. For slice
            // bin 4 and wires 10 to 12, the search starts at {4, 10} and stops before {4, 13}.
            const Cell end{sbin, in_pitch.end()};
            for (auto segment =
                     std::ranges::lower_bound(m_segments, Cell{sbin, in_pitch.first}, {}, &Segment::cell);
                 segment != m_segments.end() && segment->cell < end; ++segment) {
                // With shares of 0.5 in time, 0.4 in pitch and 0.5 along the wire, a deposition of
                // charge -1000 adds 0.5 * 0.4 * 0.5 * 1000 = 100. Its sign is dropped.
                m_charges[segment->blob] += in_time.of(sbin) * in_pitch.of(segment->cell.wire) *
                                            share_along(*segment, depo) * std::abs(depo.charge());
            }
        }
    }

    /// In the order of the blobs.
    const std::vector<double>& charges() const { return m_charges; }

private:
    struct Cell {
        // The default comparison follows the order of the fields, and the search in `add` needs
        // `sbin` to come first.
        int sbin;
        int wire;

        auto operator<=>(const Cell&) const = default;
    };

    /// The stretch of one wire that a blob covers, in mm along the wire.
    struct Segment {
        Cell cell;
        size_t blob;
        double low = -std::numeric_limits<double>::infinity();
        double high = std::numeric_limits<double>::infinity();
    };

    void add_segments(size_t blob)
    {
        const ISlice& slice = *m_blobs[blob]->slice();
        // The middle of the slice is looked up, since a start that lies on a bin edge could round
        // into the neighbouring bin.
        const int sbin = m_sbins.bin(slice.start() + 0.5 * slice.span());
        const RayGrid::strips_t& strips = m_blobs[blob]->shape().strips();
        const auto [first, end] = strips.at(m_layer).bounds;
        for (int wire = first; wire < end; ++wire) {
            Segment segment{{sbin, wire}, blob};
            for (int other = RayGrid::nbounds_layers; other < m_coords.nlayers(); ++other) {
                if (other != m_layer) {
                    const double w1 = crossing_along(wire, {other, strips.at(other).bounds.first});
                    const double w2 = crossing_along(wire, {other, strips.at(other).bounds.second});
                    // The stretch is the overlap of what the other strips allow: -3 to 5 and 1 to
                    // 9 leave 1 to 5. Without an overlap `low` ends up above `high`, and
                    // `share_along` gives 0 for a deposition with a width.
                    segment.low = std::max(segment.low, std::min(w1, w2));
                    segment.high = std::min(segment.high, std::max(w1, w2));
                }
            }
            m_segments.push_back(segment);
        }
    }

    double crossing_along(int wire, const RayGrid::coordinate_t& ray) const
    {
        return m_pimpos.distance(m_coords.ray_crossing({m_layer, wire}, ray), 1);
    }

    /// Of what a deposition puts on the segment's wire, the share that lies on the segment.
    double share_along(const Segment& segment, const IDepo& depo) const
    {
        const double sigma = depo.extent_tran();
        if (sigma == 0) {
            // A segment is measured on one edge of the wire's region, so it could miss a point in the blob.
            return inside_other_strips(m_blobs[segment.blob]->shape(), depo.pos());
        }
        const double center = m_pimpos.distance(depo.pos(), 1);
        // With the center at 10, a sigma of 2 and `m_nsigma` at 3, the deposition reaches from 4
        // to 16. A stretch from 12 to 20 is cut to 12 to 16; one from 17 to 20 gives a lower limit
        // of 17 above the upper 16, and so 0.
        const double lower = std::max(segment.low, center - m_nsigma * sigma);
        const double upper = std::min(segment.high, center + m_nsigma * sigma);
        return lower < upper ? gbounds(center, sigma, lower, upper) : 0;
    }

    bool inside_other_strips(const RayGrid::Blob& shape, const Point& point) const
    {
        // The strip of the plane itself is passed over, because the share in pitch already
        // accounts for the wire.
        return std::ranges::all_of(shape.strips(), [&](const RayGrid::Strip& strip) {
            return strip.layer < RayGrid::nbounds_layers || strip.layer == m_layer ||
                   strip.in(m_coords.pitch_index(m_coords.pitch_location(point, strip.layer), strip.layer));
        });
    }

    const IBlob::vector& m_blobs;
    const Pimpos& m_pimpos;
    const RayGrid::Coordinates& m_coords;
    RayGrid::layer_index_t m_layer;
    double m_nsigma;
    Binning m_sbins;
    /// By ascending cell.
    std::vector<Segment> m_segments;
    // By the blob's position in `m_blobs`; a blob that no deposition reaches keeps 0.
    std::vector<double> m_charges;
};

} // namespace

BlobDepoFill::BlobDepoFill() : Aux::Logger("BlobDepoFill", "img") {}

void BlobDepoFill::configure(const Configuration& cfg)
{
    m_toffset = get(cfg, "time_offset", m_toffset);
    m_nsigma = get(cfg, "nsigma", m_nsigma);
    m_speed = get(cfg, "speed", m_speed);
    m_pindex = get(cfg, "pindex", m_pindex);
    // Written this way, the test also fails NaN. `fill_face` divides by the speed, so 0 must not
    // get through.
    if (!(m_speed > 0)) {
        raise<ValueError>("no speed provided");
    }
}

Configuration BlobDepoFill::default_configuration() const
{
    Configuration cfg;
    cfg["time_offset"] = m_toffset;
    cfg["nsigma"] = m_nsigma;
    cfg["speed"] = m_speed;
    cfg["pindex"] = m_pindex;
    return cfg;
}

void BlobDepoFill::log_end_of_stream(const ICluster::pointer& cluster, const IDepoSet::pointer& deposet) const
{
    if (deposet) {
        log->warn("join node got non-EOS IDepoSet {} with {} depos on EOS", deposet->ident(),
                  deposet->depos()->size());
    }
    if (cluster) {
        log->warn("join node got non-EOS ICluster {} with {} blobs on EOS", cluster->ident(),
                  oftype(cluster->graph(), 'b').size());
    }
    log->debug("EOS at call={}", m_count);
}

std::vector<double> BlobDepoFill::fill_face(const IBlob::vector& blobs, const IDepo::vector& all_depos) const
{
    const IAnodeFace::pointer& face = blobs.front()->face();
    if (!face->plane(m_pindex)) {
        raise<ValueError>("\"pindex\" is %d: face %d has only the planes 0 to %d", m_pindex, face->ident(),
                          face->nplanes() - 1);
    }
    const IDepo::vector depos = Aux::sensitive(all_depos, face);
    log->debug("call={} face={} nblobs={} ndepos={}", m_count, face->ident(), blobs.size(), depos.size());

    FaceFill fill(blobs, m_pindex, m_nsigma);
    for (const IDepo::pointer& depo : depos) {
        // Dividing the extent along the drift by the speed turns it into a time: 1.6 mm at 0.0016
        // mm/ns is 1000 ns.
        fill.add(*depo, depo->time() + m_toffset, depo->extent_long() / m_speed);
    }
    return fill.charges();
}

bool BlobDepoFill::operator()(const input_tuple_type& intup, output_pointer& out)
{
    out = nullptr;
    const auto& [cluster, deposet] = intup;
    // One null is enough to end the stream; a partner that isn't null is logged and dropped.
    if (!cluster || !deposet) {
        log_end_of_stream(cluster, deposet);
        ++m_count;
        return true;
    }
    log->debug("call={} fill cluster {} with deposet {}", m_count, cluster->ident(), deposet->ident());

    cluster_graph_t graph = Aux::filter_graph(cluster->graph(), {});
    size_t nblobs = 0;
    for (const auto& [vertices, blobs] : blobs_by_face(graph)) {
        const std::vector<double> charges = fill_face(blobs, *deposet->depos());
        for (size_t position = 0; position < blobs.size(); ++position) {
            // The vertices were taken from this same copy of the graph, so they are valid here.
            // `blobs` holds its own pointers, which keep the old blob alive while it is replaced.
            graph[vertices[position]] =
                Aux::with_charge(*blobs[position], static_cast<float>(charges[position]));
        }
        nblobs += blobs.size();
    }
    out = std::make_shared<Aux::SimpleCluster>(std::move(graph), cluster->ident());

    if (nblobs == 0) {
        log->debug("call={} no input blobs", m_count);
    } else {
        log->debug("call={} nblobs={}", m_count, nblobs);
    }
    ++m_count;
    return true;
}

} // namespace Ostrel::Img
