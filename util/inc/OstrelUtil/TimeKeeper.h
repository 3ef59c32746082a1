#pragma once

#include <chrono>
#include <string>

namespace Ostrel {

/// A stopwatch for the steps of one task, started when it is made.
class TimeKeeper {
public:
    explicit TimeKeeper(std::string title);

    /// Marks a step, and returns a log line with the wall time since the start and since the last mark.
    std::string operator()(const std::string& step);

private:
    using clock = std::chrono::steady_clock;

    std::string m_title;
    clock::time_point m_start = clock::now();
    clock::time_point m_last = m_start;
};

} // namespace Ostrel
