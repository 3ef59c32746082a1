#pragma once

#include "OstrelUtil/Interface.h"

#include <memory>
#include <vector>

namespace Ostrel {

/// The base of every data interface. Data never changes once it is made, so it is shared and not copied: a
/// reference that an accessor returns is valid for as long as its object lives.
template <typename Type>
class IData : public Interface {
public:
    using pointer = std::shared_ptr<const Type>;
    using vector = std::vector<pointer>;
    using shared_vector = std::shared_ptr<const vector>;
};

} // namespace Ostrel
