/*
 * Turns exceptions into text: `what` gives Boost's full diagnostics, while `errstr` prefers the
 * bare message attached as `errmsg` and falls back to `what`.
 */
#include "OstrelUtil/Exceptions.h"

#include <boost/exception/diagnostic_information.hpp>
#include <boost/exception/get_error_info.hpp>

namespace Ostrel {

const char* Exception::what() const noexcept
{
    const char* text = boost::diagnostic_information_what(*this, true);
    return text ? text : "Ostrel::Exception (its description could not be made)";
}

std::string errstr(const std::exception& error)
{
    const std::string* message = boost::get_error_info<errmsg>(error);
    return message ? *message : error.what();
}

} // namespace Ostrel
