/*
 * Reads the JSON text of tests with jsoncpp, and turns a parse failure into a `ValueError` that
 * carries the parser's own messages.
 */
#include "OstrelTesting/Json.h"

#include "OstrelUtil/Exceptions.h"

#include <json/reader.h>

#include <sstream>

namespace Ostrel::Testing {

Configuration json(const std::string& text)
{
    Json::CharReaderBuilder builder;
    builder["allowSingleQuotes"] = true;
    std::istringstream stream(text);
    Configuration value;
    std::string errors;
    if (!Json::parseFromStream(builder, stream, &value, &errors)) {
        raise<ValueError>("bad JSON in a test: %s", errors);
    }
    return value;
}

} // namespace Ostrel::Testing
