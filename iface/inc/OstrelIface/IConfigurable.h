#pragma once

#include "OstrelUtil/Configuration.h"
#include "OstrelUtil/Interface.h"

namespace Ostrel {

/// The host overlays `default_configuration()` with the user's keys and hands the result to `configure`.
class IConfigurable : public IComponent<IConfigurable> {
public:
    virtual Configuration default_configuration() const { return {}; }
    virtual void configure(const Configuration& cfg) = 0;
};

} // namespace Ostrel
