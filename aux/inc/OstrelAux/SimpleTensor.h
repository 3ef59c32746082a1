/*
 * Presents one owned array as a tensor, with metadata beside it. Type, shape and bytes are all
 * read from that array, so they stay consistent.
 */
#pragma once

#include "OstrelIface/ITensor.h"
#include "OstrelUtil/PointCloudArray.h"

#include <utility>

namespace Ostrel::Aux {

class SimpleTensor : public ITensor {
public:
    explicit SimpleTensor(PointCloud::Array array, Configuration metadata = {})
        : m_array(std::move(array)), m_metadata(std::move(metadata))
    {
    }

    std::string dtype() const override { return m_array.dtype(); }
    shape_t shape() const override { return m_array.shape(); }
    const std::byte* data() const override { return m_array.bytes().data(); }
    // Counts bytes, not elements: three elements of four bytes give 12.
    size_t size() const override { return m_array.bytes().size(); }
    Configuration metadata() const override { return m_metadata; }

private:
    PointCloud::Array m_array;
    Configuration m_metadata;
};

} // namespace Ostrel::Aux
