#include "OstrelHost/NpyReader.h"

#include "OstrelUtil/Dtype.h"
#include "OstrelUtil/Exceptions.h"
#include "OstrelUtil/Scan.h"
#include "OstrelUtil/String.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <optional>
#include <string_view>
#include <utility>

namespace Ostrel::Host {

namespace {

/// Reads a header's Python dictionary: {'descr': '<f4', 'fortran_order': False, 'shape': (2, 3), }
class HeaderParser {
public:
    explicit HeaderParser(std::string_view text) : m_text(text) {}

    npyhdr::Header parse()
    {
        std::optional<std::string> descr;
        std::optional<bool> fortran_order;
        std::optional<npyhdr::shape_t> shape;
        list("{", "}", [&] {
            const std::string key = quoted();
            require(accept(":"));
            if (key == "descr") {
                descr = plain_type();
            } else if (key == "fortran_order") {
                fortran_order = boolean();
            } else {
                require(key == "shape");
                shape.emplace();
                list("(", ")", [&] { shape->push_back(number()); });
            }
        });
        require(descr && fortran_order && shape);
        return {*descr, *shape, *fortran_order};
    }

private:
    static void require(bool condition)
    {
        if (!condition) {
            raise<ValueError>("its NPY header is malformed");
        }
    }

    void skip_blanks() { m_text.remove_prefix(std::min(m_text.find_first_not_of(" \n"), m_text.size())); }

    bool accept(std::string_view token)
    {
        skip_blanks();
        const bool found = m_text.starts_with(token);
        m_text.remove_prefix(found ? token.size() : 0);
        return found;
    }

    /// A comma may follow the last item too.
    template <typename ReadItem>
    void list(std::string_view open, std::string_view close, ReadItem read_item)
    {
        require(accept(open));
        for (bool separated = true; !accept(close); separated = accept(",")) {
            require(separated);
            read_item();
        }
    }

    std::string quoted()
    {
        const char quote = accept("'") ? '\'' : accept("\"") ? '"' : '\0';
        const size_t length = m_text.find(quote);
        require(quote && length != std::string_view::npos);
        std::string text(m_text.substr(0, length));
        m_text.remove_prefix(length + 1);
        return text;
    }

    std::string plain_type()
    {
        if (accept("[")) {
            raise<ValueError>("it holds records: it must hold plain numbers");
        }
        return quoted();
    }

    bool boolean()
    {
        const bool value = accept("True");
        require(value || accept("False"));
        return value;
    }

    size_t number()
    {
        skip_blanks();
        size_t value = 0;
        const auto [end, error] = std::from_chars(m_text.data(), m_text.data() + m_text.size(), value);
        require(error == std::errc());
        m_text.remove_prefix(end - m_text.data());
        accept("L"); // as Python 2 wrote long integers
        return value;
    }

    std::string_view m_text;
};

std::string read_text(ZipReader& member, size_t length)
{
    std::string text(length, '\0');
    member.read(std::as_writable_bytes(std::span(text)));
    return text;
}

npyhdr::Header read_header(ZipReader& member)
{
    // NumPy's own limit; a header of plain numbers takes about 128 bytes.
    constexpr size_t max_length = 10'000;

    if (read_text(member, npyhdr::magic.size()) != npyhdr::magic) {
        raise<ValueError>("it is no NPY array");
    }
    const size_t major = little_endian(read_text(member, 1));
    const size_t minor = little_endian(read_text(member, 1));
    if (major < 1 || major > 3) {
        raise<ValueError>("it has the NPY version %d.%d: use 1, 2 or 3", major, minor);
    }
    const size_t length = little_endian(read_text(member, major == 1 ? 2 : 4));
    if (length > max_length) {
        raise<ValueError>("its NPY header claims to be %d bytes long", length);
    }
    return HeaderParser(read_text(member, length)).parse();
}

/// Makes room for `needed` elements on the way to the `claimed` number, but for less than 8 times as many.
/// Counting down from the claim, the last step copies only an eighth of the whole and leaves nothing spare.
template <typename T>
void reserve_towards(std::vector<T>& values, size_t needed, size_t claimed)
{
    constexpr size_t growth = 8;
    if (needed > values.capacity()) {
        size_t capacity = claimed;
        while (capacity / growth >= needed) {
            capacity /= growth;
        }
        values.reserve(capacity);
    }
}

template <typename T>
void swap_bytes(std::vector<T>& values)
{
    for (T& value : values) {
        std::ranges::reverse(std::as_writable_bytes(std::span(&value, 1)));
    }
}

void check_size(const npyhdr::Header& header, size_t available)
{
    if (header.data_size() != available) {
        raise<ValueError>("its shape %s takes %d bytes, but it holds %d", npyhdr::shape_text(header.shape()),
                          header.data_size(), available);
    }
}

[[noreturn]] void fail_type(const npyhdr::Header& header, const char* expected)
{
    raise<ValueError>("it has the type \"%s\": it must hold %s", String::printable(header.descr()), expected);
}

template <typename Wanted, typename Stored>
Wanted convert_element(Stored value)
{
    if constexpr (std::is_integral_v<Wanted>) {
        if (!std::in_range<Wanted>(value)) {
            raise<ValueError>("it holds %d, which does not fit a signed 32-bit integer", value);
        }
    } else if (!std::isfinite(value)) {
        raise<ValueError>("it holds %g, which is not finite", value);
    }
    return static_cast<Wanted>(value);
}

/// `samples` are those of `row` from `first_column` on. Damage to a member looks much like a sample that
/// isn't finite, so the rest of the member is read first, and a wrong checksum wins.
void check_finite(ZipReader& member, std::span<const float> samples, size_t row, size_t first_column = 0)
{
    const size_t bad = find_rare(samples, 0, [](float sample) { return !std::isfinite(sample); });
    if (bad < samples.size()) {
        member.read_to_end();
        raise<ValueError>("element [%d, %d] is %g, which is not finite", row, first_column + bad,
                          samples[bad]);
    }
}

constexpr size_t tile_width = 64;
/// One cache line of each column: the columns of 8192 channels would evict each other before a second visit.
constexpr size_t tile_height = 16;

/// Adds up to `tile_width` whole columns to rows that are on their way to `ncolumns`.
void append_columns(ZipReader& member, std::span<const float> columns, std::vector<std::vector<float>>& rows,
                    size_t ncolumns)
{
    const size_t nrows = rows.size();
    const size_t left = rows.front().size();
    const size_t width = columns.size() / nrows;
    std::array<std::array<float, tile_width>, tile_height> tile;
    for (size_t top = 0; top < nrows; top += tile_height) {
        const size_t height = std::min(tile_height, nrows - top);
        for (size_t column = 0; column < width; ++column) {
            for (size_t row = 0; row < height; ++row) {
                tile[row][column] = columns[column * nrows + top + row];
            }
        }
        for (size_t row = top; row < top + height; ++row) {
            const auto samples = std::span(tile[row - top]).first(width);
            check_finite(member, samples, row, left);
            reserve_towards(rows[row], left + width, ncolumns);
            rows[row].insert(rows[row].end(), samples.begin(), samples.end());
        }
    }
}

} // namespace

NpyReader::NpyReader(InputFile& file, const ZipEntry& entry)
    : m_member(file, entry), m_header(read_header(m_member))
{
}

template <typename Stored>
bool NpyReader::holds() const
{
    return m_header.descr() == '<' + dtype<Stored>() || m_header.descr() == '>' + dtype<Stored>();
}

/// Replaces `values` by the next elements in the file's order, in this machine's byte order. Only what it has
/// to grow by is zeroed first.
template <typename Stored>
void NpyReader::read_next(size_t count, std::vector<Stored>& values)
{
    constexpr size_t step = 1 << 18;
    for (size_t start = 0; start < count; start += step) {
        const size_t end = std::min(start + step, count);
        reserve_towards(values, end, count);
        values.resize(std::max(values.size(), end));
        m_member.read(std::as_writable_bytes(std::span(values).subspan(start, end - start)));
    }
    values.resize(count);
    if (m_header.descr() != npyhdr::native_descr(dtype<Stored>())) {
        swap_bytes(values);
    }
}

/// All elements, row by row, if they are of one of the stored types.
template <typename Wanted, typename Stored, typename... Others>
std::vector<Wanted> NpyReader::converted(const char* expected)
{
    if (!holds<Stored>()) {
        if constexpr (sizeof...(Others) > 0) {
            return converted<Wanted, Others...>(expected);
        }
        fail_type(m_header, expected);
    }
    check_size(m_header, m_member.remaining());
    std::vector<Stored> stored;
    read_next(m_member.remaining() / sizeof(Stored), stored);

    const bool by_columns = m_header.fortran_order() && shape().size() == 2;
    std::vector<Wanted> values(stored.size());
    for (size_t index = 0; index < stored.size(); ++index) {
        const size_t place = by_columns ? index % shape()[0] * shape()[1] + index / shape()[0] : index;
        values[place] = convert_element<Wanted>(stored[index]);
    }
    return values;
}

std::vector<int> NpyReader::integers()
{
    // NumPy gives the type float64 to an array made of an empty list.
    if (holds<double>() && m_member.remaining() == 0) {
        check_size(m_header, 0);
        return {};
    }
    return converted<int, int32_t, int64_t, uint32_t, uint64_t>("integers of 32 or 64 bits");
}

std::vector<double> NpyReader::numbers()
{
    return converted<double, double, float, int32_t, int64_t, uint32_t, uint64_t>("numbers of 32 or 64 bits");
}

std::vector<std::vector<float>> NpyReader::rows()
{
    if (!holds<float>()) {
        fail_type(m_header, "float32");
    }
    check_size(m_header, m_member.remaining());

    std::vector<std::vector<float>> rows(shape().at(0));
    if (m_header.fortran_order()) {
        fill_by_columns(rows);
    } else {
        fill_by_rows(rows);
    }
    return rows;
}

/// A few rows at a time, which are checked and copied while they are still in the cache.
void NpyReader::fill_by_rows(std::vector<std::vector<float>>& rows)
{
    constexpr size_t block_size = 1 << 17;
    const size_t ncolumns = shape().at(1);
    const size_t block_height = std::max<size_t>(block_size / std::max<size_t>(ncolumns, 1), 1);
    std::vector<float> block;
    for (size_t first = 0; first < rows.size(); first += block_height) {
        const size_t height = std::min(block_height, rows.size() - first);
        read_next(height * ncolumns, block);
        for (size_t row = 0; row < height; ++row) {
            const auto samples = std::span(block).subspan(row * ncolumns, ncolumns);
            check_finite(m_member, samples, first + row);
            rows[first + row].assign(samples.begin(), samples.end());
        }
    }
}

/// Transposes a few columns at a time, so that the matrix is never in memory twice.
void NpyReader::fill_by_columns(std::vector<std::vector<float>>& rows)
{
    const size_t nrows = rows.size();
    const size_t ncolumns = shape().at(1);
    std::vector<float> block;
    for (size_t left = 0; left < ncolumns && nrows > 0; left += tile_width) {
        read_next(nrows * std::min(tile_width, ncolumns - left), block);
        append_columns(m_member, block, rows, ncolumns);
    }
}

} // namespace Ostrel::Host
