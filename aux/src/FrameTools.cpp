#include "OstrelAux/FrameTools.h"

#include "OstrelUtil/Exceptions.h"

#include <sstream>

namespace Ostrel::Aux {

ITrace::vector tagged_traces(const IFrame::pointer& frame, const IFrame::tag_t& tag)
{
    const ITrace::shared_vector all = frame->traces();
    if (!all) {
        return {};
    }
    if (tag.empty()) {
        return *all;
    }
    const IFrame::trace_list_t& indices = frame->tagged_traces(tag);
    ITrace::vector traces;
    traces.reserve(indices.size());
    for (const size_t index : indices) {
        if (index >= all->size()) {
            raise<ValueError>("tag \"%s\" of frame %d lists trace %d, but the frame has only %d", tag,
                              frame->ident(), index, all->size());
        }
        traces.push_back((*all)[index]);
    }
    return traces;
}

std::string taginfo(const IFrame::pointer& frame)
{
    const ITrace::shared_vector traces = frame->traces();
    std::ostringstream text;
    text << "frame " << frame->ident() << " time=" << frame->time() << " tick=" << frame->tick()
         << " traces=" << (traces ? traces->size() : 0) << " frame tags:[";
    for (const IFrame::tag_t& tag : frame->frame_tags()) {
        text << " \"" << tag << '"';
    }
    text << " ] trace tags:[";
    for (const IFrame::tag_t& tag : frame->trace_tags()) {
        text << " \"" << tag << "\":" << frame->tagged_traces(tag).size()
             << (frame->trace_summary(tag).empty() ? "" : "+summary");
    }
    text << " ] masks:[";
    for (const auto& [name, channels] : frame->masks()) {
        text << " \"" << name << "\":" << channels.size();
    }
    text << " ]";
    return text.str();
}

} // namespace Ostrel::Aux
