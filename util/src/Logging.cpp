#include "OstrelUtil/Logging.h"

#include "OstrelUtil/String.h"

#include <spdlog/sinks/dist_sink.h>
#include <spdlog/sinks/ostream_sink.h>

#include <iostream>

#include <map>
#include <utility>
#include <vector>

namespace Ostrel::Log {

namespace {

/// Passes each record on with its logger's name and its message escaped by `String::one_line`, so that it
/// stays one line whatever names they hold.
class OneLineSink : public spdlog::sinks::dist_sink_mt {
protected:
    void sink_it_(const spdlog::details::log_msg& record) override
    {
        const std::string name = String::one_line({record.logger_name.data(), record.logger_name.size()});
        const std::string message = String::one_line({record.payload.data(), record.payload.size()});
        spdlog::details::log_msg escaped(record);
        escaped.logger_name = name;
        escaped.payload = message;
        spdlog::sinks::dist_sink_mt::sink_it_(escaped);
    }
};

struct Loggers {
    Loggers()
    {
        // Through the stream, so that a program can filter all that reaches the terminal in one place.
        sink->add_sink(std::make_shared<spdlog::sinks::ostream_sink_mt>(std::cerr, true));
        sink->set_pattern("[%H:%M:%S.%e] %l [%n] %v");
    }

    /// Holds the one real sink, which can thus be replaced under all loggers at once.
    std::shared_ptr<OneLineSink> sink = std::make_shared<OneLineSink>();
    spdlog::level::level_enum level = spdlog::level::warn;
    std::map<std::string, logptr_t> shared;
    std::vector<std::weak_ptr<spdlog::logger>> all;
};

Loggers& loggers()
{
    static Loggers instance;
    return instance;
}

logptr_t make_logger(const std::string& name)
{
    auto made = std::make_shared<spdlog::logger>(name, loggers().sink);
    made->set_level(loggers().level);
    // spdlog's own report of a line that could not be made goes to the C stream, past what filters std::cerr.
    made->set_error_handler([name](const std::string& error) {
        std::cerr << "error [" << String::one_line(name)
                  << "] a log line could not be made: " << String::one_line(error) << std::endl;
    });
    std::erase_if(loggers().all, [](const auto& logger) { return logger.expired(); });
    loggers().all.push_back(made);
    return made;
}

} // namespace

logptr_t logger(const std::string& name, bool shared)
{
    if (!shared) {
        return make_logger(name);
    }
    logptr_t& entry = loggers().shared[name];
    if (!entry) {
        entry = make_logger(name);
    }
    return entry;
}

logptr_t default_logger()
{
    return logger("ostrel");
}

spdlog::level::level_enum set_level(spdlog::level::level_enum level)
{
    for (const auto& entry : loggers().all) {
        if (const logptr_t logger = entry.lock()) {
            logger->set_level(level);
        }
    }
    return std::exchange(loggers().level, level);
}

spdlog::sink_ptr set_sink(spdlog::sink_ptr sink)
{
    return std::exchange(loggers().sink->sinks().front(), std::move(sink));
}

} // namespace Ostrel::Log
