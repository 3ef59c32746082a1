/*
 * Turns each slice into a set of blobs on one face of an anode. The active channels of the slice
 * become rays by layer, the rays become counts of wires per grid position, and RayGrid builds the
 * shapes from these. Each shape is then wrapped as a numbered blob that refers to the slice and
 * the face. A null slice ends the stream and restarts the numbering.
 */
#include "OstrelImg/GridTiling.h"

#include "OstrelAux/BlobCategory.h"
#include "OstrelAux/SimpleBlob.h"
#include "OstrelUtil/NamedFactory.h"
#include "OstrelUtil/Units.h"

#include <algorithm>

OSTREL_FACTORY(GridTiling, Ostrel::Img::GridTiling, Ostrel::INamed, Ostrel::ITiling, Ostrel::IConfigurable)

namespace Ostrel::Img {

namespace {

using rays_t = std::vector<RayGrid::grid_index_t>;

/// By layer, the rays of the face's active wires, in no order; the one cell of each bounding layer is active.
std::vector<rays_t> active_rays(const ISlice::map_t& activity, const IAnodeFace& face)
{
    std::vector<rays_t> rays(RayGrid::nbounds_layers, rays_t{0});
    for (int plane = 0; plane < face.nplanes(); ++plane) {
        rays.emplace_back().reserve(activity.size());
    }
    const int faceid = face.face_number();
    // Only the presence of a channel matters here; its value isn't read. A channel may have wires
    // on other faces too, hence the filter below.
    for (const auto& entry : activity) {
        for (const IWire::pointer& wire : entry.first->wires()) {
            const WirePlaneId wpid = wire->planeid();
            const int index = wire->index();
            if (wpid.face() == faceid && index >= 0) {
                // The wire planes come after the bounding layers, so plane 0 is layer
                // nbounds_layers.
                rays.at(RayGrid::nbounds_layers + wpid.index()).push_back(index);
            }
        }
    }
    return rays;
}

RayGrid::blobs_t tile(const ISlice::map_t& activity, const IAnodeFace& face, double threshold, double nudge)
{
    if (std::ssize(activity) < face.nplanes()) {
        return {};
    }
    const std::vector<rays_t> rays = active_rays(activity, face);
    // One empty layer rules out any blob. This must also come before the loop, since
    // std::ranges::max needs a non-empty range.
    if (std::ranges::any_of(rays, &rays_t::empty)) {
        return {};
    }
    RayGrid::activities_t activities;
    activities.reserve(rays.size());
    std::vector<double> measures;
    for (RayGrid::layer_index_t layer = 0; layer < std::ssize(rays); ++layer) {
        // Sized to the highest active ray. Rays 3, 5 and 3 give six entries: 0, 0, 0, 2, 0, 1. The
        // threshold is thus applied to numbers of wires, not to charge.
        measures.assign(std::ranges::max(rays[layer]) + 1, 0.0);
        for (const RayGrid::grid_index_t ray : rays[layer]) {
            measures[ray] += 1.0;
        }
        activities.emplace_back(layer, measures, 0, threshold);
    }
    return RayGrid::make_blobs(face.raygrid(), activities, nudge);
}

} // namespace

GridTiling::GridTiling() : Aux::Logger("GridTiling", "img") {}

Configuration GridTiling::default_configuration() const
{
    Configuration cfg;
    cfg["anode"] = "";
    cfg["face"] = 0;
    cfg["threshold"] = m_threshold;
    cfg["nudge"] = m_nudge;
    return cfg;
}

void GridTiling::configure(const Configuration& cfg)
{
    m_anode = Factory::lookup_tn<IAnodePlane>(get<std::string>(cfg, "anode"));
    const int face_ident = get<int>(cfg, "face");
    m_face = m_anode->face(face_ident);
    m_nudge = get(cfg, "nudge", m_nudge);
    // The face is dereferenced for each slice without another test, so a null one has to stop
    // here.
    if (!m_face) {
        log->error("no such face: {}", face_ident);
        raise<ValueError>("APA lacks face");
    }
    m_threshold = get(cfg, "threshold", m_threshold);
    log->debug("configured with anode={} face={}", m_anode->ident(), m_face->ident());
}

bool GridTiling::operator()(const ISlice::pointer& slice, IBlobSet::pointer& out)
{
    out = nullptr;
    if (!slice) {
        m_blobs_seen = 0;
        log->debug("EOS");
        return true;
    }
    // A slice without activity still gives a set, though an empty one, so null stays reserved for
    // the end of the stream.
    if (slice->activity().empty()) {
        log->trace("anode={} face={} slice={}, time={} ms no activity", m_anode->ident(),
                   m_face->face_number(), slice->ident(), slice->start() / units::ms);
        out = make_empty(slice);
        return true;
    }
    IBlob::vector blobs = make_blobs(slice, tile(slice->activity(), *m_face, m_threshold, m_nudge));
    out = std::make_shared<Aux::SimpleBlobSet>(slice->ident(), slice, std::move(blobs));
    return true;
}

IBlobSet::pointer GridTiling::make_empty(const ISlice::pointer& slice)
{
    return std::make_shared<Aux::SimpleBlobSet>(slice->ident(), slice);
}

IBlob::vector GridTiling::make_blobs(const ISlice::pointer& slice, RayGrid::blobs_t shapes)
{
    IBlob::vector blobs;
    blobs.reserve(shapes.size());
    for (RayGrid::Blob& shape : shapes) {
        // The count runs on from slice to slice, so idents don't repeat within a stream.
        const int ident = static_cast<int>(m_blobs_seen++);
        blobs.push_back(std::make_shared<Aux::SimpleBlob>(ident, 0, 0, std::move(shape), slice, m_face));
        // The blob is only reported: it stays in the set. The test uses the finished blob, as the
        // shape has been moved into it.
        if (const Aux::BlobCategory category(blobs.back()); category.status() != Aux::BlobCategory::okay) {
            log->warn("malformed blob: \"{}\"", category.name());
        }
    }
    return blobs;
}

} // namespace Ostrel::Img
