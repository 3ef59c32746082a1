#pragma once

#include "OstrelIface/IData.h"
#include "OstrelUtil/Configuration.h"

#include <cstddef>
#include <string>
#include <vector>

namespace Ostrel {

/// An array of numbers of one type, in row-major order and the machine's byte order.
class ITensor : public IData<ITensor> {
public:
    using shape_t = std::vector<size_t>;

    /// A code of `Ostrel::dtype`, such as "f8".
    virtual std::string dtype() const = 0;
    virtual shape_t shape() const = 0;
    virtual const std::byte* data() const = 0;
    /// In bytes.
    virtual size_t size() const = 0;
    /// "datapath" is its address in its set, and "datatype" says what it stands for.
    virtual Configuration metadata() const { return {}; }
};

} // namespace Ostrel
