#pragma once

#include "OstrelAux/Logger.h"
#include "OstrelIface/IBlobSampling.h"
#include "OstrelIface/IConfigurable.h"
#include "OstrelImg/NamedSamplers.h"

namespace Ostrel::Img {

/// Turns a blob set into the tensors of a point-cloud tree: a root with one child for each blob, which holds
/// one cloud from each sampler.
///
/// - "samplers": an object from each cloud's name to the "type:name" of its sampler; required
/// - "datapath": where the tree is written; "%d" stands for the set's ident
class BlobSampling : public Aux::Logger, public IBlobSampling, public IConfigurable {
public:
    BlobSampling();

    Configuration default_configuration() const override;
    void check_configuration(const Configuration& cfg) const override;
    void configure(const Configuration& cfg) override;

    bool operator()(const input_pointer& in, output_pointer& out) override;

private:
    named_samplers_t m_samplers;
    std::string m_datapath = "pointtrees/%d";
    size_t m_count = 0;
};

} // namespace Ostrel::Img
