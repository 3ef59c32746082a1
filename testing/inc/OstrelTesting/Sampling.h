#pragma once

#include "OstrelUtil/PointCloudDataset.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Ostrel::Testing {

/// Makes a new `BlobSampler` of that JSON configuration, and returns its "type:name".
std::string make_sampler(const std::string& cfg);

std::vector<std::string> array_names(const PointCloud::Dataset& cloud);

/// The values of an array, whose type is expected to be T.
template <typename T>
std::vector<T> column(const PointCloud::Dataset& cloud, const std::string& name)
{
    EXPECT_EQ(cloud.at(name).dtype(), dtype<T>()) << name;
    const auto values = cloud.elements<T>(name);
    return {values.begin(), values.end()};
}

} // namespace Ostrel::Testing
