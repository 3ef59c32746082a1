/*
 * Formats one line per step with the milliseconds since `m_start` and since the previous step.
 */
#include "OstrelUtil/TimeKeeper.h"

#include "OstrelUtil/String.h"

#include <utility>

namespace Ostrel {

TimeKeeper::TimeKeeper(std::string title) : m_title(std::move(title)) {}

std::string TimeKeeper::operator()(const std::string& step)
{
    using milliseconds = std::chrono::duration<double, std::milli>;

    const clock::time_point now = clock::now();
    const milliseconds total = now - m_start;
    // The exchange also makes this call the start of the next lap.
    const milliseconds lap = now - std::exchange(m_last, now);
    return String::format("%s at %.1f ms (+%.1f ms): %s", m_title, total.count(), lap.count(), step);
}

} // namespace Ostrel
