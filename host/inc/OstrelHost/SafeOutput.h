#pragma once

#include <ostream>
#include <streambuf>
#include <string>

namespace Ostrel::Host {

/// While it lives, all that is written to `stream`, by whatever code, reaches the stream's former buffer as
/// `String::terminal_safe` gives it, so that no name from a file, a frame or a plug-in can act on the
/// terminal. A character written in pieces is held until it is whole.
class SafeOutput : public std::streambuf {
public:
    explicit SafeOutput(std::ostream& stream);
    ~SafeOutput() override;
    SafeOutput(const SafeOutput&) = delete;
    SafeOutput& operator=(const SafeOutput&) = delete;

protected:
    std::streamsize xsputn(const char* text, std::streamsize count) override;
    int_type overflow(int_type byte) override;
    int sync() override;

private:
    /// Writes out what `m_pending` holds, but for a cut character at its end unless `all`.
    bool write_pending(bool all);

    std::ostream& m_stream;
    std::streambuf* m_target;
    /// Written to this buffer and not yet passed on.
    std::string m_pending;
};

} // namespace Ostrel::Host
