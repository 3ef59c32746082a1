#pragma once

#include <ostream>
#include <sstream>
#include <string>

namespace Ostrel::Testing {

/// While it lives, collects what is written to `stream` through its buffer, as `std::cout << ...` does; what
/// C's stdio writes to the same file passes by.
class StreamCapture {
public:
    explicit StreamCapture(std::ostream& stream) : m_stream(stream), m_outer(stream.rdbuf(m_text.rdbuf())) {}
    StreamCapture(const StreamCapture&) = delete;
    StreamCapture& operator=(const StreamCapture&) = delete;
    ~StreamCapture() { m_stream.rdbuf(m_outer); }

    std::string text() const { return m_text.str(); }

private:
    std::ostringstream m_text;
    std::ostream& m_stream;
    std::streambuf* m_outer;
};

} // namespace Ostrel::Testing
