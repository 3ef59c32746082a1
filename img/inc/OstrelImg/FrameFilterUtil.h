#pragma once

#include "OstrelAux/SimpleFrame.h"
#include "OstrelIface/IAnodePlane.h"
#include "OstrelUtil/Configuration.h"

#include <algorithm>
#include <span>
#include <string>
#include <vector>

/// What the frame filters share.
namespace Ostrel::Img::FrameFilterUtil {

/// What `default_configuration` offers as "anode", whichever anode is configured.
inline constexpr char default_anode[] = "AnodePlane";

/// The anode plane named by "anode", a key without a fallback.
IAnodePlane::pointer read_anode(const Configuration& cfg);

/// Keeps `current` only if the key is absent: null is an empty list.
template <typename T>
std::vector<T> read_list(const Configuration& cfg, const std::string& key, const std::vector<T>& current)
{
    return cfg.isMember(key) ? get<std::vector<T>>(cfg, key) : current;
}

/// A JSON array of the first `count` values, or of all if there are fewer.
template <typename T>
Configuration json_head(const std::vector<T>& values, size_t count)
{
    return json_array(std::span(values).first(std::min(count, values.size())));
}

/// Raises `RuntimeError` if there is no mask of that name.
Waveform::ChannelRangeMap& named_mask(Waveform::ChannelMaskMap& masks, const std::string& name);

/// A frame with the ident, time, tick and frame tags of `in`, and no trace tags yet.
std::shared_ptr<Aux::SimpleFrame> derived_frame(const IFrame& in, ITrace::vector traces,
                                                Waveform::ChannelMaskMap masks);

/// The traces of `out` must begin with those of `in`.
void carry_trace_tag(const IFrame& in, const IFrame::tag_t& tag, Aux::SimpleFrame& out);

/// A frame that differs from `in` only in its masks.
IFrame::pointer with_masks(const IFrame::pointer& in, Waveform::ChannelMaskMap masks);

} // namespace Ostrel::Img::FrameFilterUtil
