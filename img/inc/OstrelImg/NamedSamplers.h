#pragma once

#include "OstrelIface/IBlobSampler.h"
#include "OstrelUtil/Configuration.h"
#include "OstrelUtil/Logging.h"

#include <map>
#include <string>

namespace Ostrel::Img {

/// From the name of a point cloud to the sampler that makes it.
using named_samplers_t = std::map<std::string, IBlobSampler::pointer>;

/// Looks up the entries of the required key "samplers". Entries of other names stay.
void read_samplers(const Configuration& cfg, named_samplers_t& samplers, spdlog::logger& log);

} // namespace Ostrel::Img
