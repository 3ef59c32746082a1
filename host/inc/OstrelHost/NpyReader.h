#pragma once

#include "OstrelHost/ZipReader.h"
#include "OstrelUtil/tarstream/npyhdr.h"

#include <string>
#include <vector>

namespace Ostrel::Host {

/// Reads the array in one member of an .npz file: NPY version 1, 2 or 3, in either byte order and either
/// memory order. Whatever is wrong with it raises `ValueError`.
///
/// Memory is taken only as the data arrives, so a forged size costs nothing.
class NpyReader {
public:
    /// Reads the header. The file must outlive the reader.
    NpyReader(InputFile& file, const ZipEntry& entry);

    const npyhdr::shape_t& shape() const { return m_header.shape(); }

    // One of these reads the array, of at most two dimensions.

    /// Integers of 32 or 64 bits that fit an int, row by row.
    std::vector<int> integers();

    /// Finite integers or floats of 32 or 64 bits, row by row.
    std::vector<double> numbers();

    /// The rows of a matrix of finite float32. Check the number of rows first: empty ones have no data that
    /// could bear it out.
    std::vector<std::vector<float>> rows();

private:
    template <typename Stored>
    bool holds() const;
    template <typename Stored>
    void read_next(size_t count, std::vector<Stored>& values);
    template <typename Wanted, typename Stored, typename... Others>
    std::vector<Wanted> converted(const char* expected);
    void fill_by_rows(std::vector<std::vector<float>>& rows);
    void fill_by_columns(std::vector<std::vector<float>>& rows);

    ZipReader m_member;
    npyhdr::Header m_header;
};

} // namespace Ostrel::Host
