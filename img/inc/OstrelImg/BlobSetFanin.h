#pragma once

#include "OstrelAux/Logger.h"
#include "OstrelIface/IBlobSetFanin.h"
#include "OstrelIface/IConfigurable.h"

namespace Ostrel::Img {

/// The base of the nodes that join the blob sets which several producers made for one time slice. The stream
/// ends as soon as that of any port does; a set without a slice raises `ValueError`.
///
/// - "multiplicity": the number of input ports, which must be given
class BlobSetFanin : public Aux::Logger, public IBlobSetFanin, public IConfigurable {
public:
    Configuration default_configuration() const override;
    void configure(const Configuration& cfg) override;

    std::vector<std::string> input_types() const override { return port_types<IBlobSet>(m_multiplicity); }

protected:
    explicit BlobSetFanin(const std::string& type_name);

    /// The slice of the set at a port; null at the end of its stream, which is then logged.
    ISlice::pointer slice_at(const input_vector& invec, size_t port) const;

    /// With the ident of its slice, or 0 without one.
    static IBlobSet::pointer make_set(const ISlice::pointer& slice, IBlob::vector blobs);

private:
    std::string m_type_name;
    size_t m_multiplicity = 0;
};

} // namespace Ostrel::Img
