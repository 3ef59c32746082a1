#pragma once

#include "OstrelUtil/String.h"

#include <boost/exception/error_info.hpp>
#include <boost/exception/exception.hpp>
#include <boost/exception/info.hpp>
#include <boost/stacktrace.hpp>
#include <boost/throw_exception.hpp>

#include <exception>
#include <string>

struct tag_stacktrace {};
using stack_traced_t = boost::error_info<tag_stacktrace, boost::stacktrace::stacktrace>;

/// Throws `e` with the source location and the stack trace of this place:
///
///     THROW(ValueError() << errmsg{"no speed provided"});
#define THROW(e)                                                                                             \
    BOOST_THROW_EXCEPTION(boost::enable_error_info(e) << stack_traced_t(boost::stacktrace::stacktrace()))

namespace Ostrel {

struct tag_errmsg {};
using errmsg = boost::error_info<tag_errmsg, std::string>;

struct Exception : virtual std::exception, virtual boost::exception {
    /// The throw location, the message and the stack trace; never null. `errstr` gives the message alone.
    const char* what() const noexcept override;
};

/// Bad configuration or input.
struct ValueError : virtual Exception {};
/// An object is not of the type that it is used as.
struct TypeError : virtual Exception {};
/// Data that contradicts itself.
struct RuntimeError : virtual Exception {};
/// A broken internal invariant.
struct LogicError : virtual Exception {};

/// Throws an `Err` with a printf-style message.
template <typename Err, typename... Types>
[[noreturn]] void raise(const std::string& form, const Types&... values)
{
    THROW(Err() << errmsg{String::format(form, values...)});
}

/// The message attached to one of our exceptions; the `what()` of any other.
std::string errstr(const std::exception& error);

} // namespace Ostrel
