/*
 * Holds what nodes that join several blob sets share: the configured number of inputs, a checked
 * way to get the slice of a port and the making of the output set.
 */
#include "OstrelImg/BlobSetFanin.h"

#include "OstrelAux/SimpleBlob.h"
#include "OstrelImg/Multiplicity.h"

namespace Ostrel::Img {

BlobSetFanin::BlobSetFanin(const std::string& type_name)
    : Aux::Logger(type_name, "glue"), m_type_name(type_name)
{
}

Configuration BlobSetFanin::default_configuration() const
{
    Configuration cfg;
    cfg["multiplicity"] = static_cast<int>(m_multiplicity);
    return cfg;
}

void BlobSetFanin::configure(const Configuration& cfg)
{
    m_multiplicity = read_multiplicity(cfg, m_multiplicity, m_type_name + " multiplicity must be positive");
}

// A null result means only that the port has reached its end; a set without a slice raises
// instead, so callers can't confuse the two.
ISlice::pointer BlobSetFanin::slice_at(const input_vector& invec, size_t port) const
{
    if (!invec[port]) {
        log->debug("EOS");
        return nullptr;
    }
    ISlice::pointer slice = invec[port]->slice();
    if (!slice) {
        raise<ValueError>("blob set %d on port %d has no slice: %s joins only the sets that a tiling makes",
                          invec[port]->ident(), port, m_type_name);
    }
    return slice;
}

IBlobSet::pointer BlobSetFanin::make_set(const ISlice::pointer& slice, IBlob::vector blobs)
{
    // The slice may be null, as when there were no inputs to join; the set then gets ident 0.
    return std::make_shared<Aux::SimpleBlobSet>(slice ? slice->ident() : 0, slice, std::move(blobs));
}

} // namespace Ostrel::Img
