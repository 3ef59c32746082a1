/*
 * Gets its log under "group/name", and `set_name` changes that to "group/name:instance", or back
 * if the name is empty.
 */
#include "OstrelAux/Logger.h"

namespace Ostrel::Aux {

Logger::Logger(const std::string& name, const std::string& group) : m_label(group + "/" + name)
{
    log = Log::logger(m_label, false);
}

void Logger::set_name(const std::string& name)
{
    m_instance_name = name;
    log = Log::logger(name.empty() ? m_label : m_label + ":" + name, false);
}

} // namespace Ostrel::Aux
