/*
 * Fills a map from point cloud names to the blob samplers that the "samplers" configuration names
 * for them, and raises at the first entry that it cannot use.
 */
#include "OstrelImg/NamedSamplers.h"

#include "OstrelUtil/NamedFactory.h"

namespace Ostrel::Img {

void read_samplers(const Configuration& cfg, named_samplers_t& samplers, spdlog::logger& log)
{
    const Configuration& entries = branch(cfg, "samplers");
    if (entries.isNull()) {
        raise<ValueError>("add at least one entry to the \"samplers\" configuration parameter");
    }
    for (const std::string& name : entries.getMemberNames()) {
        if (!entries[name].isConvertibleTo(Json::stringValue)) {
            raise<ValueError>("\"%s\" of \"samplers\" must be a text \"type:name\"", String::printable(name));
        }
        const auto tn = convert<std::string>(entries[name]);
        if (tn.empty()) {
            raise<ValueError>("empty type/name for sampler \"%s\"", String::printable(name));
        }
        log.debug("point cloud \"{}\" will be made by sampler \"{}\"", name, tn);
        // Replaces a sampler that the map already holds under this name. Entries made before a
        // later one raises stay in the map.
        samplers.insert_or_assign(name, Factory::lookup_tn<IBlobSampler>(tn));
    }
}

} // namespace Ostrel::Img
