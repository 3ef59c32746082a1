#pragma once

#include "OstrelAux/Logger.h"
#include "OstrelIface/IConfigurable.h"
#include "OstrelIface/IPointGraphVisitor.h"
#include "OstrelIface/ITensorSetFilter.h"

namespace Ostrel::Img {

/// Lets the host's visitors change a point graph that a tensor set carries. The output holds only that graph,
/// or nothing if the input has none.
///
/// - "inpath": the data path of the graph, or a regular expression for it
/// - "outpath": where the graph is written; "%d" stands for the set's ident
/// - "visitors": the "type:name" of each visitor, in the order of their visits
class PointGraphProcessor : public Aux::Logger, public ITensorSetFilter, public IConfigurable {
public:
    PointGraphProcessor();

    Configuration default_configuration() const override;
    void configure(const Configuration& cfg) override;

    bool operator()(const input_pointer& in, output_pointer& out) override;

private:
    size_t m_count = 0;
    std::string m_inpath = ".*";
    std::string m_outpath;
    std::vector<IPointGraphVisitor::pointer> m_visitors;
};

} // namespace Ostrel::Img
