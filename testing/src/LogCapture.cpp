/*
 * Puts a sink and a level of its own in place of the current ones, and restores those in the
 * destructor. Nested captures therefore have to end in the reverse order of their start.
 */
#include "OstrelTesting/LogCapture.h"

#include <spdlog/sinks/ostream_sink.h>

namespace Ostrel::Testing {

LogCapture::LogCapture(spdlog::level::level_enum level) : m_outer_level(Log::set_level(level))
{
    auto sink = std::make_shared<spdlog::sinks::ostream_sink_st>(m_text);
    sink->set_pattern("%l: %v");
    m_outer_sink = Log::set_sink(sink);
}

LogCapture::~LogCapture()
{
    Log::set_sink(m_outer_sink);
    Log::set_level(m_outer_level);
}

// Splits the text at line breaks, so a message that holds one gives several entries.
std::vector<std::string> LogCapture::lines() const
{
    std::vector<std::string> result;
    std::istringstream text(m_text.str());
    for (std::string line; std::getline(text, line);) {
        result.push_back(line);
    }
    return result;
}

} // namespace Ostrel::Testing
