#pragma once

#include "OstrelUtil/Interface.h"

#include <string>

namespace Ostrel {

/// A component that can be told its instance name.
class INamed : public IComponent<INamed> {
public:
    virtual void set_name(const std::string& name) = 0;
    virtual std::string get_name() const = 0;
};

} // namespace Ostrel
