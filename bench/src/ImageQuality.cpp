/*
 * Scores an imaged result against the true tracks that it should show. The tensors are first
 * flattened into a list of blobs, with centre and charge, and a list of sample points, each entry
 * carrying its cluster. Points decide which cluster covers which length of a track, and blobs
 * decide where the charge lies. Each call of `add` only increases running sums and counts, so
 * several results can be judged together.
 */
#include "OstrelBench/ImageQuality.h"

#include "OstrelUtil/Exceptions.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <span>

namespace Ostrel::Bench {

namespace {

// Inclusive in every test below: a blob or point exactly 10 mm away still counts.
constexpr double reach = 10 * units::mm;
constexpr double most = 0.9;
/// Tracks are judged in bits of about this length.
constexpr double bit_length = 1 * units::mm;

/// A blob's centre with its charge, or one of its points.
struct Spot {
    Point place;
    int cluster;
    double charge = 0;
};

/// The live tree, read from its arrays as a user would.
struct Image {
    explicit Image(const ITensorSet& result) : m_result(result)
    {
        const auto parents = array<int>("");
        // Clusters are the children of node 0. Without one, return before asking for the other
        // arrays, since `array` raises for one that is absent.
        if (std::ranges::count(parents, 0) == 0) {
            return;
        }
        const auto npoints = array<int>("/3d");
        const auto charges = array<double>("/scalar/charge");
        const std::vector<Point> centers = places("/scalar/center_");
        const std::vector<Point> samples = places("/3d/");
        for (size_t node = 0; node < parents.size(); ++node) {
            // A negative count marks a node that is no blob. Scalar arrays have rows for blobs
            // only, so the number of blobs so far is the next row: with counts -1, -1, 1, 1, -1,
            // 1, node 5 reads row 2.
            if (npoints[node] >= 0) {
                blobs.push_back({centers[blobs.size()], parents[node], charges[blobs.size()]});
                for (int count = 0; count < npoints[node]; ++count) {
                    points.push_back({samples[points.size()], parents[node]});
                }
            }
        }
    }

    std::vector<Spot> blobs;
    std::vector<Spot> points;

private:
    template <typename T>
    std::span<const T> array(const std::string& name) const
    {
        for (const ITensor::pointer& tensor : *m_result.tensors()) {
            if (tensor->metadata()["datapath"] == "clusters/live" + name) {
                // A view, not a copy: it is valid only while the result lives, and T must be the
                // stored element type.
                return {reinterpret_cast<const T*>(tensor->data()), tensor->size() / sizeof(T)};
            }
        }
        raise<ValueError>("the result has no tensor clusters/live%s", name);
    }

    std::vector<Point> places(const std::string& prefix) const
    {
        const auto x = array<double>(prefix + "x"), y = array<double>(prefix + "y"),
                   z = array<double>(prefix + "z");
        std::vector<Point> all;
        for (size_t row = 0; row < x.size(); ++row) {
            all.emplace_back(x[row], y[row], z[row]);
        }
        return all;
    }

    const ITensorSet& m_result;
};

/// How much of a track's length is nearest to each cluster, of those within reach.
std::map<int, double> length_by_cluster(const Host::Track& track, const std::vector<Spot>& points)
{
    struct Nearest {
        // Starting at the limit means that a bit with no point within reach keeps cluster -1.
        double distance = reach;
        int cluster = -1;
    };
    // Rounded up, so a bit is at most 1 mm: 100.5 mm gives 101 bits.
    const int nbits = static_cast<int>(std::ceil(track.length() / bit_length));
    const Binning bits(nbits, 0, track.length());
    const Vector direction = (track.end - track.start).norm();

    std::vector<Nearest> nearest(nbits);
    for (const Spot& point : points) {
        if (track.distance(point.place) > reach) {
            continue;
        }
        const double along = (point.place - track.start).dot(direction);
        // Only bits within reach along the track can qualify, and the clamps keep the indices
        // inside `nearest`. The window is slightly generous; the distance test settles its edges.
        const int last = std::min(nbits - 1, bits.bin(along + reach));
        for (int bit = std::max(0, bits.bin(along - reach)); bit <= last; ++bit) {
            const double distance = (point.place - track.start - direction * bits.center(bit)).magnitude();
            // Of equally near points, the last one read wins.
            if (distance <= nearest[bit].distance) {
                nearest[bit] = {distance, point.cluster};
            }
        }
    }
    std::map<int, double> lengths;
    // Each bit goes to one cluster at most, so the lengths never add up to more than the track.
    for (const Nearest& bit : nearest) {
        if (bit.cluster >= 0) {
            lengths[bit.cluster] += bits.binsize();
        }
    }
    return lengths;
}

// A cluster without blobs has a total of 0 and gives false, which covers the -1 that `add` passes
// for a track that no cluster reaches.
bool is_mostly_on(const Host::Track& track, int cluster, const std::vector<Spot>& blobs)
{
    double total = 0;
    double on_track = 0;
    for (const Spot& blob : blobs) {
        if (blob.cluster == cluster) {
            total += blob.charge;
            on_track += track.distance(blob.place) <= reach ? blob.charge : 0;
        }
    }
    return total > 0 && on_track >= most * total;
}

} // namespace

void ImageQuality::add(const ITensorSet& result, const Host::Truth& truth)
{
    const Image image(result);
    m_deposited += truth.charge;
    for (const Spot& blob : image.blobs) {
        const auto near = [&](const Host::Track& track) { return track.distance(blob.place) <= reach; };
        m_solved += blob.charge;
        // `any_of` counts a blob once, even where tracks cross.
        m_solved_on_tracks += std::ranges::any_of(truth.tracks, near) ? blob.charge : 0;
    }

    for (const Host::Track& track : truth.tracks) {
        double found = 0;
        double in_main = 0;
        int main_cluster = -1;
        for (const auto& [cluster, length] : length_by_cluster(track, image.points)) {
            found += length;
            // Strictly greater, so on a tie the lowest cluster number stays the main one.
            if (length > in_main) {
                in_main = length;
                main_cluster = cluster;
            }
        }
        m_true_length += track.length();
        m_found_length += found;
        m_ntracks += 1;
        // Without `found > 0`, a track that was missed entirely would pass as whole, since 0 >= 0.
        m_nwhole += found > 0 && in_main >= most * found;
        m_npure += is_mostly_on(track, main_cluster, image.blobs);
    }
}

} // namespace Ostrel::Bench
