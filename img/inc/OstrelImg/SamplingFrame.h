#pragma once

#include "OstrelImg/BlobSampler.h"

#include <array>
#include <optional>
#include <span>
#include <unordered_map>

namespace Ostrel::Img {

/// The base of a sampling strategy. The strategy chooses y and z; this frame gives each point its x and its
/// arrays, whose names all follow the "prefix".
///
/// Always:
/// - "x", "y", "z" (f8, mm), and "t" (f4, ns), the bin's time without the "time_offset"
///
/// If "extra" selects them:
/// - "sample_strategy" (u8): the strategy's position in its sampler
/// - "blob_ident" (i4), "blob_index" (u8), "slice_ident" (i4), "slice_start", "slice_span" (f8, ns)
///
/// And likewise for each plane, after its letter, as in "uwire_index":
/// - "wire_coord", "pitch_coord" (f8, mm): the point along the plane's axes
/// - "wire_index", "channel_ident" (i4): the nearest wire and its channel; -1 outside the plane
/// - "channel_attach" (i4): that channel's position among the plane's channels; -1 if it isn't one
/// - "charge_val", "charge_unc" (f8): that channel's activity in the slice; 0 if it has none
class BlobSampler::Sampler : public Aux::Logger {
public:
    Sampler(const Configuration& cfg, size_t ident);

    /// Reads the strategy's own keys.
    virtual void configure(const Configuration&) {}

    void begin_sample(size_t index, const IBlob::pointer& blob);

    /// Appends the points of the blob given to `begin_sample`.
    virtual void sample(PointCloud::Dataset& ds) = 0;

    void end_sample();

protected:
    const Pimpos& pimpos(size_t plane) const;
    Point crossing_point(const RayGrid::crossing_t& corner) const;

    /// The mean of the corners, of which there must be at least one.
    Point center_point(const RayGrid::crossings_t& corners) const;

    /// Appends the points once for each time bin.
    void intern(PointCloud::Dataset& ds, std::vector<Point> points);

    IBlob::pointer iblob;
    IAnodeFace::pointer anodeface;

private:
    /// The name that an optional array is stored under; none unless it is selected.
    using extra_name_t = std::optional<std::string>;

    struct PlaneNames {
        extra_name_t wire_index, channel_ident, channel_attach, pitch_coord, wire_coord, charge_val,
            charge_unc;
        bool any = false;
    };

    /// Settled once, so that no blob pays for regular expressions or for joining names.
    struct Names {
        std::string x, y, z, t;
        extra_name_t sample_strategy, blob_ident, blob_index, slice_ident, slice_start, slice_span;
        std::array<PlaneNames, 3> planes;
    };

    /// From a channel's ident to its position among a plane's channels.
    using ident2index_t = std::unordered_map<int, int>;
    using plane_ident2index_t = std::unordered_map<IWirePlane::pointer, ident2index_t>;

    bool is_extra(const std::string& name) const;
    extra_name_t extra_name(const std::string& name) const;
    PlaneNames plane_names(char letter) const;
    Names array_names() const;

    double plane_x(size_t plane) const;
    double time2drift(double time) const;
    const ident2index_t& channel_positions(const IWirePlane::pointer& plane);

    PointCloud::Dataset make_dataset(std::span<const Point> points, double time);
    void add_plane_arrays(PointCloud::Dataset& ds, std::span<const Point> points,
                          const IWirePlane::pointer& plane, const PlaneNames& wanted);

    const CommonConfig cc;
    const size_t my_ident;
    const Names names;
    size_t blob_index = 0;
    plane_ident2index_t plane_ident2index;
};

/// Adds the points' coordinates as three "f8" arrays of these names.
void add_coordinates(PointCloud::Dataset& ds, std::span<const Point> points, const std::string& x = "x",
                     const std::string& y = "y", const std::string& z = "z");

} // namespace Ostrel::Img
