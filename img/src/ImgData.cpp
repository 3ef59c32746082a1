/*
 * Holds the activity of a slice as a table from channel to value, which can be summed, overwritten
 * or merged from another slice.
 */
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

void Slice::expect(size_t nmore)
{
    // Asked for less room than it has, the table would be rebuilt smaller.
    if (const size_t size = m_activity.size() + nmore; size > m_activity.bucket_count()) {
        m_activity.reserve(size);
    }
}

void Slice::merge(const ISlice::pointer& other)
{
    expect(other->activity().size());
    for (const auto& [channel, value] : other->activity()) {
        // A channel that is already present keeps its own value; only new channels are taken over.
        m_activity.try_emplace(channel, value);
    }
}

} // namespace Ostrel::Img::Data
