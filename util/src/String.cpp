#include "OstrelUtil/String.h"

namespace Ostrel::String {

std::string with_ident(const std::string& pattern, int ident)
{
    return pattern.find('%') == std::string::npos ? pattern : format(pattern, ident);
}

std::pair<std::string, std::string> parse_pair(const std::string& text, const std::string& delimiter)
{
    const size_t split = text.find(delimiter);
    if (split == std::string::npos) {
        return {text, ""};
    }
    return {text.substr(0, split), text.substr(split + delimiter.size())};
}

} // namespace Ostrel::String
