/*
 * Writes an array as one member of a tarstream, whose body is an NPY header followed by the
 * array's elements as they lie in memory.
 */
#include "OstrelUtil/Stream.h"

#include <ostream>

namespace Ostrel::Stream {

std::ostream& write(std::ostream& so, const std::string& name, const Eigen::ArrayXXf& array)
{
    npyhdr::Header head;
    npyhdr::eigen::dump(head, array);
    tarstream::write_header(so, name, head.str().size() + head.data_size());
    so.write(head.str().data(), std::ssize(head.str()));
    return so.write(reinterpret_cast<const char*>(array.data()),
                    static_cast<std::streamsize>(head.data_size()));
}

} // namespace Ostrel::Stream
