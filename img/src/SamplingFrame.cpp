/*
 * Gives the sampling strategies what they share: the current blob, its geometry and the writing of
 * points into a dataset. begin_sample has to set the blob before a strategy runs, since the
 * geometry helpers and intern read it, and end_sample clears it again. A strategy hands its points
 * to intern, which repeats them for each time bin with a new x. make_dataset turns each such copy
 * into rows and adds the extra arrays that the configuration selects.
 */
#include "OstrelImg/SamplingFrame.h"

#include "OstrelAux/SliceTools.h"
#include "OstrelUtil/Exceptions.h"

#include <algorithm>

namespace Ostrel::Img {

using PointCloud::Array;
using PointCloud::Dataset;

namespace {

/// Drift distances count from this plane.
constexpr size_t w_plane = 2;

/// Adds the values, if the array is selected.
template <typename T>
void pts_vec(Dataset& ds, const std::optional<std::string>& name, const std::vector<T>& values)
{
    if (name) {
        ds.add(*name, Array(values));
    }
}

/// Adds the one value for every point, if the array is selected.
template <typename T>
void npts_dup(Dataset& ds, const std::optional<std::string>& name, T value)
{
    // The length is taken from the dataset, so the coordinates must already be in it.
    if (name) {
        ds.add(*name, Array(std::vector<T>(ds.size_major(), value)));
    }
}

} // namespace

void add_coordinates(Dataset& ds, std::span<const Point> points, const std::string& x, const std::string& y,
                     const std::string& z)
{
    std::vector<double> values(points.size());
    for (size_t axis = 0; const std::string* name : {&x, &y, &z}) {
        std::ranges::transform(points, values.begin(), [axis](const Point& point) { return point[axis]; });
        ds.add(*name, Array(values));
        ++axis;
    }
}

// array_names reads cc, and members are initialised in the order of their declaration, so cc has
// to be declared ahead of names.
BlobSampler::Sampler::Sampler(const Configuration& cfg, size_t ident)
    : Aux::Logger("BlobSampler", "img"), cc(cfg2cpp(cfg, {})), my_ident(ident), names(array_names())
{
}

bool BlobSampler::Sampler::is_extra(const std::string& name) const
{
    // regex_match has to match the whole name, taken without the prefix: "wire" doesn't select
    // "uwire_index", but "u.*" does.
    return std::ranges::any_of(cc.extra_re, [&](const std::regex& re) { return std::regex_match(name, re); });
}

BlobSampler::Sampler::extra_name_t BlobSampler::Sampler::extra_name(const std::string& name) const
{
    return is_extra(name) ? extra_name_t(cc.prefix + name) : std::nullopt;
}

BlobSampler::Sampler::PlaneNames BlobSampler::Sampler::plane_names(char letter) const
{
    bool any = false;
    const auto select = [&](const std::string& base) {
        extra_name_t name = extra_name(letter + base);
        any |= name.has_value();
        return name;
    };
    // Braced initialisers are evaluated from left to right, so any is read after the seven calls
    // that may set it. It has to stay last.
    return {.wire_index = select("wire_index"),
            .channel_ident = select("channel_ident"),
            .channel_attach = select("channel_attach"),
            .pitch_coord = select("pitch_coord"),
            .wire_coord = select("wire_coord"),
            .charge_val = select("charge_val"),
            .charge_unc = select("charge_unc"),
            .any = any};
}

// The coordinates and t are named whatever the patterns say; the others are empty unless selected.
// The planes stand in the order that make_dataset looks up by plane index.
BlobSampler::Sampler::Names BlobSampler::Sampler::array_names() const
{
    return {.x = cc.prefix + "x",
            .y = cc.prefix + "y",
            .z = cc.prefix + "z",
            .t = cc.prefix + "t",
            .sample_strategy = extra_name("sample_strategy"),
            .blob_ident = extra_name("blob_ident"),
            .blob_index = extra_name("blob_index"),
            .slice_ident = extra_name("slice_ident"),
            .slice_start = extra_name("slice_start"),
            .slice_span = extra_name("slice_span"),
            .planes = {plane_names('u'), plane_names('v'), plane_names('w')}};
}

void BlobSampler::Sampler::begin_sample(size_t index, const IBlob::pointer& blob)
{
    blob_index = index;
    iblob = blob;
    anodeface = blob->face();
}

void BlobSampler::Sampler::end_sample()
{
    blob_index = 0;
    iblob = nullptr;
    anodeface = nullptr;
}

const Pimpos& BlobSampler::Sampler::pimpos(size_t plane) const
{
    return anodeface->planes().at(plane)->pimpos();
}

double BlobSampler::Sampler::plane_x(size_t plane) const
{
    // The centre of the first wire stands for the whole plane. A plane without wires makes at(0)
    // throw.
    return anodeface->planes().at(plane)->wires().at(0)->center().x();
}

double BlobSampler::Sampler::time2drift(double time) const
{
    // The x component of the axis gives the direction of drift. Example: a plane at 100 mm, time
    // 10 us, offset 5 us and speed 1.6 mm/us give a distance of 24 mm, so x is 124 for a component
    // of 1 and 76 for -1.
    return plane_x(w_plane) + pimpos(w_plane).axis(0).x() * (time + cc.time_offset) * cc.drift_speed;
}

Point BlobSampler::Sampler::crossing_point(const RayGrid::crossing_t& corner) const
{
    return anodeface->raygrid().ray_crossing(corner.first, corner.second);
}

// The mean of the corners. The caller must pass at least one, as their number is the divisor.
Point BlobSampler::Sampler::center_point(const RayGrid::crossings_t& corners) const
{
    Point sum;
    for (const RayGrid::crossing_t& corner : corners) {
        sum += crossing_point(corner);
    }
    return sum / corners.size();
}

void BlobSampler::Sampler::intern(Dataset& ds, std::vector<Point> points)
{
    const double start = iblob->slice()->start();
    const double span = iblob->slice()->span();
    // tbinning counts in slice spans from the slice's start. With start 100, span 4 and two bins
    // from 0 to 1, the bins run from 100 to 104; the points are written for edge(0) and edge(1),
    // not for the closing edge.
    const Binning bins(cc.tbinning.nbins(), start + cc.tbinning.min() * span,
                       start + cc.tbinning.max() * span);

    for (int bin = 0; bin < bins.nbins(); ++bin) {
        const double time = bins.edge(bin);
        const double x = time2drift(time);
        for (Point& point : points) {
            point.x(x);
        }
        const size_t before = ds.size_major();
        ds.append(make_dataset(points, time));
        if (ds.size_major() != before + points.size()) {
            raise<LogicError>("PointCloud append() is broken");
        }
    }
}

Dataset BlobSampler::Sampler::make_dataset(std::span<const Point> points, double time)
{
    Dataset ds;
    // Holds the bare time, whereas x also includes the time offset. These arrays come first
    // because npts_dup takes its length from them.
    ds.add(names.t, Array(std::vector<float>(points.size(), static_cast<float>(time))));
    add_coordinates(ds, points, names.x, names.y, names.z);
    if (cc.extra.empty()) {
        return ds;
    }

    const ISlice& slice = *iblob->slice();
    npts_dup(ds, names.sample_strategy, my_ident);
    npts_dup(ds, names.blob_ident, iblob->ident());
    npts_dup(ds, names.blob_index, blob_index);
    npts_dup(ds, names.slice_ident, slice.ident());
    npts_dup(ds, names.slice_start, slice.start());
    npts_dup(ds, names.slice_span, slice.span());

    for (const IWirePlane::pointer& plane : anodeface->planes()) {
        if (const PlaneNames& wanted = names.planes.at(plane->planeid().index()); wanted.any) {
            add_plane_arrays(ds, points, plane, wanted);
        }
    }
    return ds;
}

const BlobSampler::Sampler::ident2index_t&
BlobSampler::Sampler::channel_positions(const IWirePlane::pointer& plane)
{
    ident2index_t& positions = plane_ident2index[plane];
    // An empty map marks a plane not met before. The maps outlast the blob, so a plane's channels
    // are normally listed once.
    if (positions.empty()) {
        for (int position = 0; const IChannel::pointer& channel : plane->channels()) {
            positions[channel->ident()] = position++;
        }
    }
    return positions;
}

void BlobSampler::Sampler::add_plane_arrays(Dataset& ds, std::span<const Point> points,
                                            const IWirePlane::pointer& plane, const PlaneNames& wanted)
{
    const Pimpos& axes = plane->pimpos();
    const IWire::vector& wires = plane->wires();
    const ident2index_t& positions = channel_positions(plane);
    const ISlice::map_t& activity = iblob->slice()->activity();

    const size_t npts = points.size();
    // A point beyond the wires keeps -1 in these three and zero charge, but does get its
    // coordinates, which are set before the check. It still takes up a row, so that the arrays
    // stay in step with the points.
    std::vector<int> wire_index(npts, -1), channel_ident(npts, -1), channel_attach(npts, -1);
    std::vector<double> pitch_coord(npts), wire_coord(npts), charge_val(npts), charge_unc(npts);

    for (size_t row = 0; row < npts; ++row) {
        const Point local = axes.transform(points[row]);
        wire_coord[row] = local[1];
        pitch_coord[row] = local[2];

        const int wire = axes.closest(local[2]);
        if (wire < 0 || wire >= std::ssize(wires)) {
            log->debug("sampler={}, point={} cartesian={} pimpos={}", my_ident, row,
                       fmt::streamed(points[row]), fmt::streamed(local));
            continue;
        }
        wire_index[row] = wire;
        channel_ident[row] = wires[wire]->channel();

        // A channel that the plane doesn't list leaves channel_attach at -1, though its ident and
        // charge are still filled in.
        if (const auto listed = positions.find(channel_ident[row]); listed != positions.end()) {
            channel_attach[row] = listed->second;
        }
        const ISlice::value_t charge = Aux::activity_of(activity, channel_ident[row]);
        charge_val[row] = charge.value();
        charge_unc[row] = charge.uncertainty();
    }

    pts_vec(ds, wanted.wire_index, wire_index);
    pts_vec(ds, wanted.pitch_coord, pitch_coord);
    pts_vec(ds, wanted.wire_coord, wire_coord);
    pts_vec(ds, wanted.channel_ident, channel_ident);
    pts_vec(ds, wanted.channel_attach, channel_attach);
    pts_vec(ds, wanted.charge_val, charge_val);
    pts_vec(ds, wanted.charge_unc, charge_unc);
}

} // namespace Ostrel::Img
