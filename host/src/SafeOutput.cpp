/*
 * Takes the place of a stream's buffer and passes text on only after String::terminal_safe has
 * gone over it. Each write first joins m_pending, where the trailing bytes that
 * String::cut_character counts wait for the next write.
 */
#include "OstrelHost/SafeOutput.h"

#include "OstrelUtil/String.h"

namespace Ostrel::Host {

SafeOutput::SafeOutput(std::ostream& stream) : m_stream(stream), m_target(stream.rdbuf(this)) {}

SafeOutput::~SafeOutput()
{
    // Nothing can follow any more, so the held bytes go out too, before the stream gets its old
    // buffer back.
    write_pending(true);
    m_target->pubsync();
    m_stream.rdbuf(m_target);
}

std::streamsize SafeOutput::xsputn(const char* text, std::streamsize count)
{
    m_pending.append(text, count);
    return write_pending(false) ? count : 0;
}

SafeOutput::int_type SafeOutput::overflow(int_type byte)
{
    if (traits_type::eq_int_type(byte, traits_type::eof())) {
        return traits_type::not_eof(byte);
    }
    const char text = traits_type::to_char_type(byte);
    return xsputn(&text, 1) == 1 ? byte : traits_type::eof();
}

int SafeOutput::sync()
{
    return m_target->pubsync();
}

bool SafeOutput::write_pending(bool all)
{
    const size_t whole = m_pending.size() - (all ? 0 : String::cut_character(m_pending));
    const std::string safe = String::terminal_safe(std::string_view(m_pending).substr(0, whole));
    m_pending.erase(0, whole);
    return m_target->sputn(safe.data(), std::streamsize(safe.size())) == std::streamsize(safe.size());
}

} // namespace Ostrel::Host
