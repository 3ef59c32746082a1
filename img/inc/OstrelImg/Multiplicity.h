#pragma once

#include "OstrelUtil/Configuration.h"
#include "OstrelUtil/Exceptions.h"

#include <string>

namespace Ostrel::Img {

/// A fan node's number of ports: the key "multiplicity", or `current` without it. Raises `ValueError` with
/// `complaint` unless that is positive.
inline size_t read_multiplicity(const Configuration& cfg, size_t current, const std::string& complaint)
{
    const int multiplicity = get<int>(cfg, "multiplicity", static_cast<int>(current));
    if (multiplicity <= 0) {
        THROW(ValueError() << errmsg{complaint});
    }
    return multiplicity;
}

} // namespace Ostrel::Img
