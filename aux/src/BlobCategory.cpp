/*
 * Finds the first defect of a blob by a chain of checks, each of which returns at once. The
 * constructor runs it and keeps only the status, not the blob.
 */
#include "OstrelAux/BlobCategory.h"

#include <algorithm>

namespace Ostrel::Aux {

namespace {

BlobCategory::Status classify(const IBlob::pointer& blob)
{
    if (!blob) {
        return BlobCategory::null;
    }
    const RayGrid::Blob& shape = blob->shape();
    if (shape.strips().empty()) {
        return BlobCategory::nostrips;
    }
    if (std::ranges::any_of(shape.strips(), [](const RayGrid::Strip& strip) { return strip.width() <= 0; })) {
        return BlobCategory::nowidth;
    }
    if (shape.corners().empty()) {
        return BlobCategory::nocorners;
    }
    // Two corners span only a line, so an area takes at least three. The slice pointer is tested
    // before its span is read.
    const bool has_volume = shape.corners().size() >= 3 && blob->slice() && blob->slice()->span() > 0;
    return has_volume ? BlobCategory::okay : BlobCategory::novolume;
}

} // namespace

BlobCategory::BlobCategory(const IBlob::pointer& blob) : m_status(classify(blob)) {}

std::string_view BlobCategory::name() const
{
    switch (m_status) {
    case okay:
        return "okay";
    case null:
        return "null";
    case nostrips:
        return "nostrips";
    case nowidth:
        return "nowidth";
    case nocorners:
        return "nocorners";
    case novolume:
        return "novolume";
    }
    // With no `default` above, compilers can warn when a new status lacks a case.
    return "undefined";
}

} // namespace Ostrel::Aux
