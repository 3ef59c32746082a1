#pragma once

#include "OstrelUtil/Configuration.h"
#include "OstrelUtil/Interface.h"

namespace Ostrel {

/// The host overlays `default_configuration()` with the user's keys and hands the result to `configure`.
class IConfigurable : public IComponent<IConfigurable> {
public:
    virtual Configuration default_configuration() const { return {}; }
    virtual void configure(const Configuration& cfg) = 0;

    /// Raises `ValueError` for a slip in some of the user's keys, which `configure` would take for a key left
    /// out. A component overrides this if it reads keys that its defaults lack, or keys of nested objects.
    virtual void check_configuration(const Configuration& cfg) const
    {
        check_keys(cfg, key_kinds(default_configuration()));
    }
};

} // namespace Ostrel
