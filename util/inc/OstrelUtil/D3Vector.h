/*
 * Holds three coordinates and provides vector arithmetic on them. The arithmetic operators build
 * new vectors, while `magnitude`, and through it `norm` and `angle`, rest on `dot`. `Point` and
 * `Vector` are one type under two names, so the compiler won't catch a position passed as a
 * displacement.
 */
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <ostream>

namespace Ostrel {

template <typename T>
class D3Vector {
public:
    constexpr D3Vector() = default;
    constexpr D3Vector(T x, T y, T z) : m_v{x, y, z} {}

    constexpr T x() const { return m_v[0]; }
    constexpr T y() const { return m_v[1]; }
    constexpr T z() const { return m_v[2]; }

    void x(T value) { m_v[0] = value; }
    void y(T value) { m_v[1] = value; }
    void z(T value) { m_v[2] = value; }
    void set(T x, T y, T z) { m_v = {x, y, z}; }

    /// Throws `std::out_of_range` beyond the third coordinate.
    constexpr T operator[](size_t index) const { return m_v.at(index); }
    constexpr T& operator[](size_t index) { return m_v.at(index); }
    const T* data() const { return m_v.data(); }

    constexpr T dot(const D3Vector& other) const
    {
        return x() * other.x() + y() * other.y() + z() * other.z();
    }
    // The squares are summed first, so a double coordinate beyond about 1e154 overflows to
    // infinity.
    T magnitude() const { return std::sqrt(dot(*this)); }

    /// The unit vector in this direction; the zero vector stays zero.
    D3Vector norm() const
    {
        const T length = magnitude();
        // Without the check, a zero vector would be divided by 0 and turn into NaNs.
        return length <= 0 ? D3Vector() : *this / length;
    }

    /// In radians, from 0 to pi; 0 if either vector is zero.
    T angle(const D3Vector& other) const
    {
        const T length = magnitude();
        const T other_length = other.magnitude();
        if (length <= 0 || other_length <= 0) {
            return 0;
        }
        // Rounding can push the quotient for parallel vectors just past 1, where `acos` gives NaN,
        // hence the clamp. For (1, 0, 0) and (0, 2, 0) it is 0 / 2, and the angle pi / 2.
        return std::acos(std::clamp<T>(dot(other) / (other_length * length), -1, 1));
    }

    D3Vector& operator+=(const D3Vector& other) { return *this = *this + other; }

    // Compares exactly, without a tolerance, so results that differ by rounding are unequal.
    bool operator==(const D3Vector&) const = default;

    friend constexpr D3Vector operator+(const D3Vector& a, const D3Vector& b)
    {
        return {a.x() + b.x(), a.y() + b.y(), a.z() + b.z()};
    }
    friend constexpr D3Vector operator-(const D3Vector& a, const D3Vector& b)
    {
        return {a.x() - b.x(), a.y() - b.y(), a.z() - b.z()};
    }
    friend constexpr D3Vector operator*(const D3Vector& v, T s) { return {v.x() * s, v.y() * s, v.z() * s}; }
    friend constexpr D3Vector operator*(T s, const D3Vector& v) { return v * s; }
    friend constexpr D3Vector operator/(const D3Vector& v, T s) { return {v.x() / s, v.y() / s, v.z() / s}; }

    friend std::ostream& operator<<(std::ostream& out, const D3Vector& v)
    {
        return out << "(" << v.x() << " " << v.y() << " " << v.z() << ")";
    }

private:
    // The braces zero the coordinates, so a default-constructed vector is the zero vector that
    // `norm` returns.
    std::array<T, 3> m_v{};
};

/// A position, in mm.
using Point = D3Vector<double>;
/// A direction or a displacement.
using Vector = D3Vector<double>;

} // namespace Ostrel
