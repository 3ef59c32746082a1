#pragma once

#include "OstrelAux/Logger.h"
#include "OstrelIface/IClusterFanin.h"
#include "OstrelIface/IConfigurable.h"

namespace Ostrel::Img {

/// Puts the graphs of several clusters side by side in one cluster of ident 0. An object that two of them
/// hold gets two vertices. The stream ends with that of any port.
///
/// - "multiplicity": the number of input ports
class DeadLiveMerging : public IClusterFanin, public IConfigurable, public Aux::Logger {
public:
    DeadLiveMerging();

    void check_configuration(const Configuration& cfg) const override;
    void configure(const Configuration& cfg) override;

    std::vector<std::string> input_types() const override { return port_types<ICluster>(m_multiplicity); }

    bool operator()(const input_vector& in, output_pointer& out) override;

private:
    size_t m_multiplicity = 2;
};

} // namespace Ostrel::Img
