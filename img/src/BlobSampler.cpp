/*
 * Samples a blob into a point cloud by running a list of configured strategies over it. configure
 * reads the common settings first and then builds the samplers from the "strategy" entry, each
 * with its own keys laid over the common ones. sample_blob passes one dataset through all the
 * samplers in the order in which they were added.
 */
#include "OstrelImg/BlobSampler.h"

#include "OstrelImg/SamplingStrategies.h"
#include "OstrelUtil/NamedFactory.h"

OSTREL_FACTORY(BlobSampler, Ostrel::Img::BlobSampler, Ostrel::INamed, Ostrel::IBlobSampler,
               Ostrel::IConfigurable)

namespace Ostrel::Img {

namespace {

constexpr const char* default_strategy = "center";

/// Only the objects have keys; `add_strategy` refuses whatever else is wrong.
void check_strategies(const Configuration& strategy, const Configuration& common)
{
    if (strategy.isArray()) {
        // Arrays may be nested; add_strategy flattens them by the same recursion.
        for (const Configuration& element : strategy) {
            check_strategies(element, common);
        }
    } else if (strategy.isObject()) {
        check_sampling_strategy(strategy, common);
    }
}

} // namespace

// Gives the settings under the keys that cfg2cpp reads, both as the defaults shown to users and as
// the base of each strategy's configuration. `extra_re` is left out because cfg2cpp compiles it
// again from `extra`.
Configuration cpp2cfg(const BlobSampler::CommonConfig& cc)
{
    Configuration cfg;
    cfg["time_offset"] = cc.time_offset;
    cfg["drift_speed"] = cc.drift_speed;
    cfg["prefix"] = cc.prefix;
    cfg["tbins"] = cc.tbinning.nbins();
    cfg["tmin"] = cc.tbinning.min();
    cfg["tmax"] = cc.tbinning.max();
    cfg["extra"] = json_array(cc.extra);
    return cfg;
}

// Missing keys fall back to `def`, except for "extra", which is read without it.
BlobSampler::CommonConfig cfg2cpp(const Configuration& cfg, const BlobSampler::CommonConfig& def)
{
    const int tbins = get_at_least(cfg, "tbins", def.tbinning.nbins(), 0);
    BlobSampler::CommonConfig cc;
    cc.time_offset = get(cfg, "time_offset", def.time_offset);
    cc.drift_speed = get(cfg, "drift_speed", def.drift_speed);
    // Written as a negation so that NaN is refused too.
    if (!(cc.drift_speed > 0)) {
        raise<ValueError>("\"drift_speed\" is %g: give the speed in mm/ns, above 0, such as %g",
                          cc.drift_speed, BlobSampler::CommonConfig().drift_speed);
    }
    cc.prefix = get(cfg, "prefix", def.prefix);
    cc.tbinning.set(tbins, get(cfg, "tmin", def.tbinning.min()), get(cfg, "tmax", def.tbinning.max()));
    cc.extra = get<std::vector<std::string>>(cfg, "extra");
    for (const std::string& expression : cc.extra) {
        cc.extra_re.emplace_back(expression);
    }
    return cc;
}

BlobSampler::BlobSampler() : Aux::Logger("BlobSampler", "img") {}

BlobSampler::~BlobSampler() = default;

Configuration BlobSampler::default_configuration() const
{
    Configuration cfg = cpp2cfg(m_cc);
    cfg["strategy"] = default_strategy;
    return cfg;
}

void BlobSampler::check_configuration(const Configuration& cfg) const
{
    // "strategy" gets a kind of its own here, since its default is a string but arrays and objects
    // are accepted as well.
    check_keys(cfg, key_kinds(default_configuration(), {{"strategy", Json::nullValue}}));
    check_strategies(cfg["strategy"], cpp2cfg(m_cc));
}

void BlobSampler::configure(const Configuration& cfg)
{
    // Has to come before add_strategy, which copies these settings into each sampler.
    m_cc = cfg2cpp(cfg, m_cc);
    add_strategy(branch(cfg, "strategy"));
}

void BlobSampler::add_strategy(const Configuration& strategy)
{
    // Short forms become an object and go through this method again: the string "center" turns
    // into {"name": "center"}, and null does the same by way of the default.
    if (strategy.isNull() || strategy.isString()) {
        Configuration named;
        named["name"] = convert<std::string>(strategy, default_strategy);
        add_strategy(named);
    } else if (strategy.isArray()) {
        for (const Configuration& element : strategy) {
            add_strategy(element);
        }
    } else if (strategy.isObject()) {
        // The strategy's keys win over the common ones. The size before the push is the new
        // sampler's index, so the third one gets 2.
        m_samplers.push_back(make_sampling_strategy(overlay(cpp2cfg(m_cc), strategy), m_samplers.size()));
    } else {
        raise<ValueError>("unsupported strategy type");
    }
}

PointCloud::Dataset BlobSampler::sample_blob(const IBlob::pointer& blob, int blob_index)
{
    if (!blob) {
        raise<ValueError>("can not sample null blob");
    }
    PointCloud::Dataset cloud;
    for (const auto& sampler : m_samplers) {
        // Stands outside the try block: end_sample follows only a begin_sample that succeeded.
        sampler->begin_sample(blob_index, blob);
        try {
            sampler->sample(cloud);
        } catch (...) {
            // A blob that stayed with the strategy would keep its whole frame alive.
            sampler->end_sample();
            throw;
        }
        sampler->end_sample();
    }
    return cloud;
}

} // namespace Ostrel::Img
