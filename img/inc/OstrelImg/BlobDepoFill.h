#pragma once

#include "OstrelAux/Logger.h"
#include "OstrelIface/IBlobDepoFill.h"
#include "OstrelIface/IConfigurable.h"

namespace Ostrel::Img {

/// Gives each blob of a cluster the charge that a set of depositions puts into it: into its slice, into its
/// wires of one plane, and into its extent along each of those wires. Charges count as absolute values.
///
/// A deposition's time is taken as that of its arrival at the wires, and only one in the sensitive volume of
/// a blob's face can add to the blob.
///
/// - "time_offset": added to the time of every deposition, in ns
/// - "nsigma": how many standard deviations a deposition reaches to either side
/// - "speed": of the drift, in mm/ns; it has no usable default
/// - "pindex": the plane whose wires are used; 0, 1 or 2 for u, v or w
class BlobDepoFill : public Aux::Logger, public IBlobDepoFill, public IConfigurable {
public:
    BlobDepoFill();

    void configure(const Configuration& cfg) override;
    Configuration default_configuration() const override;

    /// Raises `ValueError` for a blob without a face or a slice, and for a face without the plane "pindex".
    bool operator()(const input_tuple_type& intup, output_pointer& out) override;

private:
    void log_end_of_stream(const ICluster::pointer& cluster, const IDepoSet::pointer& deposet) const;

    /// The charges of blobs of one face, in their order.
    std::vector<double> fill_face(const IBlob::vector& blobs, const IDepo::vector& all_depos) const;

    double m_toffset = 0;
    double m_nsigma = 3;
    double m_speed = 0;
    int m_pindex = 2;

    size_t m_count = 0;
};

} // namespace Ostrel::Img
