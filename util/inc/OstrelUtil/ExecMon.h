#pragma once

#include "OstrelUtil/TimeKeeper.h"

#include <string>

namespace Ostrel {

/// A `TimeKeeper` that keeps its lines, to report a task's steps all at once.
class ExecMon {
public:
    explicit ExecMon(const std::string& title) : m_time_keeper(title) {}

    /// Marks a step, and returns its line.
    std::string operator()(const std::string& step)
    {
        std::string line = m_time_keeper(step);
        m_summary += (m_summary.empty() ? "" : "\n") + line;
        return line;
    }

    /// One line for each step so far.
    const std::string& summary() const { return m_summary; }

private:
    TimeKeeper m_time_keeper;
    std::string m_summary;
};

} // namespace Ostrel
