#pragma once

#include "OstrelAux/Logger.h"
#include "OstrelIface/IAnodePlane.h"
#include "OstrelIface/IConfigurable.h"
#include "OstrelIface/ITiling.h"

namespace Ostrel::Img {

/// Finds the blobs of a slice on one anode face. A wire is active if its channel is in the slice at all,
/// whatever its value, so masked and dummy channels tile like measured ones.
///
/// Every slice gives a blob set, empty or not. The blobs have no charge yet, and their idents count up from 0
/// until the end of the stream.
///
/// - "anode": the "type:name" of the anode plane, which must be configured already
/// - "face": the ident of one of its faces
/// - "threshold": what a ray's count, 1 for an active wire and 0 for any other, must exceed
/// - "nudge": in pitches, how far an area may reach across a ray and still only touch it
class GridTiling : public Aux::Logger, public ITiling, public IConfigurable {
public:
    GridTiling();

    Configuration default_configuration() const override;
    void configure(const Configuration& cfg) override;

    bool operator()(const ISlice::pointer& slice, IBlobSet::pointer& out) override;

private:
    static IBlobSet::pointer make_empty(const ISlice::pointer& slice);
    IBlob::vector make_blobs(const ISlice::pointer& slice, RayGrid::blobs_t shapes);

    double m_threshold = 0.0;
    double m_nudge = 0.001;
    size_t m_blobs_seen = 0;
    IAnodePlane::pointer m_anode;
    IAnodeFace::pointer m_face;
};

} // namespace Ostrel::Img
