#pragma once

#include "OstrelAux/Logger.h"
#include "OstrelIface/IClusterFilter.h"
#include "OstrelIface/IConfigurable.h"

namespace Ostrel::Img {

/// Fits the charges of each slice's blobs to the measures of `BlobGrouping`. Unlike `ChargeSolving` it has no
/// configuration and removes nothing, and its output has the ident 0.
///
/// A measure's uncertainty is taken to be the square root of its charge; one without charge has no say. A
/// blob's penalty has the weight 9, 3 or 1 as its neighbours lie in no slice, in one, or in more.
class BlobSolving : public Aux::Logger, public IClusterFilter, public IConfigurable {
public:
    BlobSolving();

    void configure(const Configuration& /*cfg*/) override {}

    bool operator()(const input_pointer& in, output_pointer& out) override;
};

} // namespace Ostrel::Img
