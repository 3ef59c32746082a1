#pragma once

#include <memory>
#include <typeinfo>

namespace Ostrel {

namespace detail {
/// The process's one object of `type`, from `make` on the first request.
void* process_wide(const std::type_info& type, std::shared_ptr<void> (*make)());
} // namespace detail

/// One T for the whole process, made on first use and destroyed at exit.
///
/// The object is kept in this library. A static of the template alone would be shared with a plug-in only
/// if the program were linked to export its symbols, and would silently be doubled otherwise.
template <typename T>
class Singleton {
public:
    Singleton() = delete;

    static T& Instance()
    {
        static T& instance = *static_cast<T*>(
            detail::process_wide(typeid(T), []() -> std::shared_ptr<void> { return std::make_shared<T>(); }));
        return instance;
    }
};

} // namespace Ostrel
