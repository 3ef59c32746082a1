#pragma once

#include "OstrelUtil/tarstream/npyhdr.h"

#include <Eigen/Core>

namespace npyhdr::eigen {

/// Makes `head` describe `array` as it lies in memory: two dimensions, column by column.
inline void dump(Header& head, const Eigen::ArrayXXf& array)
{
    const shape_t shape = {static_cast<size_t>(array.rows()), static_cast<size_t>(array.cols())};
    head = Header(native_descr("f4"), shape, true);
}

} // namespace npyhdr::eigen
