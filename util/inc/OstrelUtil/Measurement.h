#pragma once

#include <cmath>
#include <ostream>

namespace Ostrel {

/// A value with an uncertainty that is never negative.
template <typename T>
class measurement {
public:
    measurement() = default;
    measurement(T value, T uncertainty) : value_(value), uncertainty_(std::abs(uncertainty)) {}

    T value() const { return value_; }
    T uncertainty() const { return uncertainty_; }

    /// The uncertainties are independent, so they add in quadrature. Every step rounds to T.
    measurement& operator+=(const measurement& other)
    {
        value_ += other.value_;
        uncertainty_ = std::sqrt(uncertainty_ * uncertainty_ + other.uncertainty_ * other.uncertainty_);
        return *this;
    }

    bool operator==(const measurement&) const = default;

    friend std::ostream& operator<<(std::ostream& out, const measurement& m)
    {
        return out << m.value_ << "(+/-" << m.uncertainty_ << ")";
    }

private:
    T value_ = 0;
    T uncertainty_ = 0;
};

namespace Measurement {
using float32 = measurement<float>;
}

} // namespace Ostrel
