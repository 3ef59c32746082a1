#pragma once

#include "OstrelAux/Logger.h"
#include "OstrelIface/IBlobSampler.h"
#include "OstrelIface/IConfigurable.h"
#include "OstrelUtil/Binning.h"
#include "OstrelUtil/Units.h"

#include <memory>
#include <regex>
#include <string>
#include <vector>

namespace Ostrel::Img {

/// Turns a blob into a point cloud. Each strategy places points in y and z, and these are repeated for each
/// time bin of the blob's slice, at the x from which charge drifts to the wires in that time.
///
/// - "strategy": a name, an object with a "name", or a list of these; a second `configure` adds to the list
/// - "time_offset": added to a bin's time before it is turned into x (ns)
/// - "drift_speed": in mm/ns, above 0
/// - "prefix": put before the name of every array
/// - "tbins": the number of time bins; a bin's time is that of its lower edge
/// - "tmin", "tmax": where the bins begin and end, in slice spans from the slice's start
/// - "extra": regular expressions for the whole names, without the prefix, of the optional arrays wanted
///
/// A strategy's object holds its own keys (see SamplingStrategies.h) and may override the others, but all
/// strategies must make the same arrays. SamplingFrame.h lists the arrays.
class BlobSampler : public Aux::Logger, public IBlobSampler, public IConfigurable {
public:
    /// The settings that every strategy has.
    struct CommonConfig {
        double time_offset = 0;
        double drift_speed = 1.6 * units::mm / units::us;
        std::string prefix;
        Binning tbinning{1, 0, 1};
        std::vector<std::string> extra;
        std::vector<std::regex> extra_re;
    };

    class Sampler;

    BlobSampler();
    ~BlobSampler() override;

    Configuration default_configuration() const override;
    void check_configuration(const Configuration& cfg) const override;
    void configure(const Configuration& cfg) override;

    /// The points of all strategies, in their order. It has no arrays at all if no strategy made any.
    PointCloud::Dataset sample_blob(const IBlob::pointer& blob, int blob_index) override;

private:
    void add_strategy(const Configuration& strategy);

    CommonConfig m_cc;
    std::vector<std::unique_ptr<Sampler>> m_samplers;
};

Configuration cpp2cfg(const BlobSampler::CommonConfig& cc);

/// A missing key takes its value from `def`, except "extra", which is then empty.
BlobSampler::CommonConfig cfg2cpp(const Configuration& cfg, const BlobSampler::CommonConfig& def);

} // namespace Ostrel::Img
