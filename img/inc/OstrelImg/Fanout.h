#pragma once

#include "OstrelAux/Logger.h"
#include "OstrelIface/IConfigurable.h"

namespace Ostrel::Img {

/// The base of the nodes that hand their input itself, or the end of its stream, to every output port.
///
/// - "multiplicity": the number of output ports, which must be given unless the constructor was
template <typename IFanout>
class Fanout : public Aux::Logger, public IFanout, public IConfigurable {
public:
    using typename IFanout::input_pointer;
    using typename IFanout::output_vector;

    Configuration default_configuration() const override
    {
        Configuration cfg;
        cfg["multiplicity"] = static_cast<int>(m_multiplicity);
        return cfg;
    }

    void configure(const Configuration& cfg) override
    {
        const int multiplicity = get(cfg, "multiplicity", static_cast<int>(m_multiplicity));
        if (multiplicity <= 0) {
            reject(multiplicity);
        }
        m_multiplicity = multiplicity;
    }

    std::vector<std::string> output_types() const override
    {
        return std::vector(m_multiplicity, this->input_types().front());
    }

    bool operator()(const input_pointer& in, output_vector& outv) override
    {
        log_call(in);
        outv.assign(m_multiplicity, in);
        ++m_count;
        return true;
    }

protected:
    Fanout(const std::string& type_name, size_t multiplicity)
        : Aux::Logger(type_name, "glue"), m_multiplicity(multiplicity)
    {
    }

    size_t m_multiplicity;
    /// The calls so far, those at the end of a stream included.
    size_t m_count = 0;

private:
    /// Raises `ValueError`.
    virtual void reject(int multiplicity) const = 0;

    virtual void log_call(const input_pointer& in) const = 0;
};

} // namespace Ostrel::Img
