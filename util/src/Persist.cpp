#include "OstrelUtil/Persist.h"

#include "OstrelUtil/Exceptions.h"
#include "OstrelUtil/String.h"

#include <filesystem>
#include <system_error>

namespace Ostrel::Persist {

void assuredir(const std::string& path)
{
    std::error_code error;
    std::filesystem::create_directories(path, error);
    if (error) {
        raise<ValueError>("can't create the directory \"%s\": %s", String::printable(path), error.message());
    }
}

} // namespace Ostrel::Persist
