#pragma once

#include <spdlog/fmt/ostr.h>
#include <spdlog/logger.h>

#include <functional>
#include <memory>
#include <string>

/// All loggers write to one sink at one level: the standard error stream and warn, until the host says
/// otherwise. Each record is one line: its logger's name and its message reach the sink as `String::one_line`
/// gives them. Print what has a stream operator with `fmt::streamed(x)`.
namespace Ostrel::Log {

using logptr_t = std::shared_ptr<spdlog::logger>;

/// With `shared`, the one logger of this name; else a new one that lives as long as its holder.
logptr_t logger(const std::string& name, bool shared = true);

/// The logger of code that belongs to no component.
logptr_t default_logger();

/// Sets the level of all loggers, present and future, and returns the one before.
spdlog::level::level_enum set_level(spdlog::level::level_enum level);

/// Sends all loggers to this sink, and returns the one before.
spdlog::sink_ptr set_sink(spdlog::sink_ptr sink);

template <typename Make>
struct Lazy {
    Make make;
};

/// A log argument that is worked out only if its line is written. It refers to `args`, so use it in place:
///
///     log->debug("input: {}", Log::lazy(Aux::dumps, graph));
template <typename Function, typename... Args>
auto lazy(Function function, const Args&... args)
{
    auto make = [function, &args...] { return std::invoke(function, args...); };
    return Lazy<decltype(make)>{make};
}

} // namespace Ostrel::Log

template <typename Make>
struct fmt::formatter<Ostrel::Log::Lazy<Make>> : fmt::formatter<std::invoke_result_t<Make>> {
    auto format(const Ostrel::Log::Lazy<Make>& lazy, fmt::format_context& context) const
    {
        return fmt::formatter<std::invoke_result_t<Make>>::format(lazy.make(), context);
    }
};
