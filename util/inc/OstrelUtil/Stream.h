#pragma once

#include "OstrelUtil/tarstream/npyhdr_eigen.h"
#include "OstrelUtil/tarstream/tarstream_boost.h"

#include <iosfwd>
#include <string>

namespace Ostrel::Stream {

/// Writes `array` as NPY data in one member of a member stream, such as `tarstream::output_filters` prepares.
/// Throws `std::runtime_error` for a name that is empty or holds a newline. A failure to write shows in the
/// state of `so`, or as its exception.
std::ostream& write(std::ostream& so, const std::string& name, const Eigen::ArrayXXf& array);

} // namespace Ostrel::Stream
