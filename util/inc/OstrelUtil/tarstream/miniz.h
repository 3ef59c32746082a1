#pragma once

#include <initializer_list>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>

namespace tarstream {

class output_file;

class zip_error : public std::runtime_error {
public:
    zip_error(const std::string& what, std::error_code cause) : std::runtime_error(what), m_cause(cause) {}

    /// Why, such as "No space left on device".
    std::error_code cause() const { return m_cause; }

private:
    std::error_code m_cause;
};

/// Writes a zip archive through minizip. Every failure throws `zip_error`.
///
/// The members are all dated 1980-01-01, like NumPy's, so that equal contents give equal files.
class zip_writer {
public:
    /// The compression level at which a member is stored as it is.
    static constexpr int stored = 0;

    explicit zip_writer(const std::string& path);
    zip_writer(const zip_writer&) = delete;
    zip_writer& operator=(const zip_writer&) = delete;
    /// Without `finish`, what is left is no zip archive, so that nobody takes it for a complete one.
    ~zip_writer();

    /// Adds a member that holds the pieces end to end. The level is `stored`, or 1 to 9 to deflate.
    void add(const std::string& name, std::initializer_list<std::string_view> pieces, int level);

    /// Writes the archive's directory and closes the file.
    void finish();

private:
    std::string m_path;
    std::unique_ptr<output_file> m_file;
    /// minizip's handle; null once finished.
    void* m_zip = nullptr;
};

} // namespace tarstream
