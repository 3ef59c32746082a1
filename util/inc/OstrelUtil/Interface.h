#pragma once

#include <memory>

namespace Ostrel {

/// The root of every interface, through which an object can be cast to any other that it implements.
class Interface {
public:
    using pointer = std::shared_ptr<Interface>;

    virtual ~Interface();
};

/// The base of an interface to a component: a named, long-lived object that a factory makes.
template <typename Type>
class IComponent : public virtual Interface {
public:
    using pointer = std::shared_ptr<Type>;
};

} // namespace Ostrel
