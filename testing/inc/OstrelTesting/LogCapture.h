#pragma once

#include "OstrelUtil/Logging.h"

#include <sstream>
#include <string>
#include <vector>

namespace Ostrel::Testing {

/// While it lives, collects what all loggers write at `level` or above.
class LogCapture {
public:
    explicit LogCapture(spdlog::level::level_enum level = spdlog::level::warn);
    ~LogCapture();

    /// Each is the level, a colon and a blank, and the message: "warning: made no slices".
    std::vector<std::string> lines() const;

private:
    std::ostringstream m_text;
    spdlog::sink_ptr m_outer_sink;
    spdlog::level::level_enum m_outer_level;
};

} // namespace Ostrel::Testing
