/*
 * Turns a mangled C++ type name into readable text through Boost.
 */
#include "OstrelUtil/Type.h"

#include <boost/core/demangle.hpp>

namespace Ostrel {

std::string demangle(const std::string& name)
{
    return boost::core::demangle(name.c_str());
}

} // namespace Ostrel
