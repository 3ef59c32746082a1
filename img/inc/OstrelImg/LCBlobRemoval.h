#pragma once

#include "OstrelAux/Logger.h"
#include "OstrelIface/IClusterFilter.h"
#include "OstrelIface/IConfigurable.h"

namespace Ostrel::Img {

/// Removes the blobs of low charge from a cluster. All other vertices stay, even if no blob is left to them.
///
/// - "blob_value_threshold": the least charge of a blob that stays, in electrons
/// - "blob_error_threshold": accepted, without effect
class LCBlobRemoval : public Aux::Logger, public IClusterFilter, public IConfigurable {
public:
    using value_t = Measurement::float32;

    LCBlobRemoval();

    void configure(const Configuration& cfg) override;
    Configuration default_configuration() const override;

    bool operator()(const input_pointer& in, output_pointer& out) override;

private:
    value_t m_blob_thresh{0, 1};
};

} // namespace Ostrel::Img
