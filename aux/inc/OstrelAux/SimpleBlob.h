/*
 * Puts plain stored values behind the blob and blob set interfaces. Each constructor moves its
 * arguments into members, and the getters give them back as they came, with no check that they fit
 * together. The getters that return references refer to members, so a caller that outlives the
 * object must copy what it needs.
 */
#pragma once

#include "OstrelIface/IBlobSet.h"

#include <utility>

namespace Ostrel::Aux {

class SimpleBlob : public IBlob {
public:
    SimpleBlob(int ident, float value, float uncertainty, RayGrid::Blob shape, ISlice::pointer slice,
               IAnodeFace::pointer face)
        : m_ident(ident), m_value(value), m_uncertainty(uncertainty), m_shape(std::move(shape)),
          m_slice(std::move(slice)), m_face(std::move(face))
    {
    }

    int ident() const override { return m_ident; }
    float value() const override { return m_value; }
    float uncertainty() const override { return m_uncertainty; }
    const IAnodeFace::pointer& face() const override { return m_face; }
    const ISlice::pointer& slice() const override { return m_slice; }
    const RayGrid::Blob& shape() const override { return m_shape; }

private:
    int m_ident;
    float m_value;
    float m_uncertainty;
    RayGrid::Blob m_shape;
    ISlice::pointer m_slice;
    IAnodeFace::pointer m_face;
};

class SimpleBlobSet : public IBlobSet {
public:
    // A set without blobs is valid and still names its slice. The slice is not compared with those
    // that the blobs point to.
    SimpleBlobSet(int ident, ISlice::pointer slice, IBlob::vector blobs = {})
        : m_ident(ident), m_slice(std::move(slice)), m_blobs(std::move(blobs))
    {
    }

    int ident() const override { return m_ident; }
    ISlice::pointer slice() const override { return m_slice; }
    const IBlob::vector& blobs() const override { return m_blobs; }

private:
    int m_ident;
    ISlice::pointer m_slice;
    IBlob::vector m_blobs;
};

} // namespace Ostrel::Aux
