#include "OstrelImg/ImgData.h"

namespace Ostrel::Img::Data {

Slice::Slice(IFrame::pointer frame, int ident, double start, double span)
    : m_frame(std::move(frame)), m_ident(ident), m_start(start), m_span(span)
{
}

void Slice::sum(const IChannel::pointer& channel, const value_t& value)
{
    m_activity[channel] += value;
}

void Slice::assign(const IChannel::pointer& channel, const value_t& value)
{
    m_activity[channel] = value;
}

void Slice::merge(const ISlice::pointer& other)
{
    for (const auto& [channel, value] : other->activity()) {
        m_activity.try_emplace(channel, value);
    }
}

} // namespace Ostrel::Img::Data
