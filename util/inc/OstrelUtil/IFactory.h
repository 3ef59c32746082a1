#pragma once

#include "OstrelUtil/Interface.h"

#include <string>

namespace Ostrel {

class IFactory : public IComponent<IFactory> {
public:
    virtual Interface::pointer create() = 0;
};

/// Makes and keeps one instance of a class for each instance name.
class INamedFactory : public IFactory {
public:
    using IFactory::create;

    /// The instance of this name, or null if none was created.
    virtual Interface::pointer find(const std::string& name) = 0;

    virtual void set_classname(const std::string& name) = 0;
    virtual const std::string& classname() = 0;

    /// The instance of this name, made on the first request.
    virtual Interface::pointer create(const std::string& name) = 0;
};

} // namespace Ostrel
