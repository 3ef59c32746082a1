#pragma once

#include "OstrelIface/INamed.h"
#include "OstrelUtil/Logging.h"

#include <string>

namespace Ostrel::Aux {

/// The base of a component that logs. Its lines are labelled "group/name:instance".
class Logger : public INamed {
public:
    Logger(const std::string& name, const std::string& group);

    void set_name(const std::string& name) override;
    std::string get_name() const override { return m_instance_name; }

protected:
    Log::logptr_t log;

private:
    std::string m_label;
    std::string m_instance_name;
};

} // namespace Ostrel::Aux
