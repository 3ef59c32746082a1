#pragma once

#include <string>
#include <typeinfo>

namespace Ostrel {

/// The readable form of an encoded type name; the name itself if it isn't one.
std::string demangle(const std::string& name);

/// The readable name of the argument's static type.
template <typename T>
std::string type(const T& /*object*/)
{
    return demangle(typeid(T).name());
}

/// The platform's encoded name of a type, which is how ports and node kinds are told apart.
template <typename T>
std::string encoded_name()
{
    const char* name = typeid(T).name();
    // A leading '*' only marks a type without external linkage.
    return name[0] == '*' ? name + 1 : name;
}

} // namespace Ostrel
