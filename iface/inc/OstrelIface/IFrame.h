#pragma once

#include "OstrelIface/ITrace.h"
#include "OstrelUtil/Waveform.h"

#include <string>
#include <vector>

namespace Ostrel {

/// The traces of one readout.
class IFrame : public IData<IFrame> {
public:
    using tag_t = std::string;
    using tag_list_t = std::vector<tag_t>;
    /// Positions in `traces()`.
    using trace_list_t = std::vector<size_t>;
    /// One value for each tagged trace, in the order of the tag's list; or none at all.
    using trace_summary_t = std::vector<double>;

    virtual const tag_list_t& frame_tags() const = 0;
    virtual const tag_list_t& trace_tags() const = 0;
    /// Empty for a tag that the frame lacks.
    virtual const trace_list_t& tagged_traces(const tag_t& tag) const = 0;
    virtual const trace_summary_t& trace_summary(const tag_t& tag) const = 0;
    /// May be null.
    virtual ITrace::shared_vector traces() const = 0;
    /// A copy, which the caller may change.
    virtual Waveform::ChannelMaskMap masks() const = 0;
    virtual int ident() const = 0;
    /// The time (ns) of tick 0.
    virtual double time() const = 0;
    /// The sampling period (ns).
    virtual double tick() const = 0;
};

} // namespace Ostrel
