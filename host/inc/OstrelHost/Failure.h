#pragma once

#include "OstrelUtil/Exceptions.h"
#include "OstrelUtil/String.h"

#include <exception>
#include <stdexcept>
#include <string>

namespace Ostrel::Host {

/// What ends a run: a message that names the file or the node at fault, escaped as `String::printable` does.
/// An exception that caused it is nested.
struct Failure : std::runtime_error {
    Failure(const std::string& where, const std::string& why)
        : std::runtime_error(String::printable(where) + ": " + why)
    {
    }
};

/// Runs `action`, and turns whatever it throws into a `Failure` of `where`.
template <typename Action>
decltype(auto) blaming(const std::string& where, Action action)
{
    try {
        return action();
    } catch (const std::exception& error) {
        std::throw_with_nested(Failure(where, errstr(error)));
    } catch (...) {
        throw Failure(where, "an exception of unknown type");
    }
}

} // namespace Ostrel::Host
