#include "OstrelUtil/Ress.h"

#include "OstrelUtil/Exceptions.h"
#include "OstrelUtil/Logging.h"

#include <Eigen/Jacobi>

#include <algorithm>
#include <cmath>
#include <limits>
#include <span>
#include <vector>

namespace Ostrel::Ress {

namespace {

using Eigen::Index;

/// A slope below this share of |m| is taken for rounding error.
constexpr double relative_noise = 1e-11;

constexpr double infinity = std::numeric_limits<double>::infinity();

struct Entry {
    Index row;
    double value;

    auto operator<=>(const Entry&) const = default;
};

/// A column of the system, and all that equal it in content and weight.
struct Column {
    /// Those that aren't zero, divided by `length`.
    std::span<Entry> entries;
    double length;
    /// Half the penalty on a unit of `coefficient`.
    double cost;
    /// Where it stands in the caller's matrix.
    std::span<const Index> places;

    /// Of the column as `entries` has it.
    double coefficient = 0;
    bool active = false;

    double dot(const vector_t& vector) const
    {
        double sum = 0;
        for (const Entry& entry : entries) {
            sum += entry.value * vector[entry.row];
        }
        return sum;
    }
};

/// Scales to unit length, and returns the length before.
double normalize(std::span<Entry> entries)
{
    double length = 0;
    for (const Entry& entry : entries) {
        length = std::hypot(length, entry.value);
    }
    for (Entry& entry : entries) {
        entry.value /= length;
    }
    return length;
}

/// The distinct columns of a matrix that aren't zero, ordered by content and then by weight.
class SparseColumns {
public:
    SparseColumns(const matrix_t& R, const vector_t& weight, double lambda)
    {
        read(R);
        const auto compare = [&](Index a, Index b) {
            const std::span<Entry> one = content(a), two = content(b);
            const auto order =
                std::lexicographical_compare_three_way(one.begin(), one.end(), two.begin(), two.end());
            return order != 0 ? order : weight[a] <=> weight[b];
        };
        std::ranges::sort(m_places, [&](Index a, Index b) { return compare(a, b) < 0; });

        m_columns.reserve(m_places.size());
        for (auto first = m_places.begin(); first != m_places.end();) {
            const auto last = std::find_if(first + 1, m_places.end(),
                                           [&](Index other) { return compare(*first, other) != 0; });
            const double length = normalize(content(*first));
            m_columns.push_back({content(*first), length, lambda * weight[*first] * length, {first, last}});
            first = last;
        }
    }

    /// The columns point into this object.
    SparseColumns(const SparseColumns&) = delete;
    SparseColumns& operator=(const SparseColumns&) = delete;

    std::span<Column> columns() { return m_columns; }

private:
    void read(const matrix_t& R)
    {
        constexpr Index usual_entries = 3;
        m_entries.reserve(usual_entries * R.cols());
        m_places.reserve(R.cols());
        m_starts.reserve(R.cols() + 1);
        m_starts.push_back(0);
        for (Index place = 0; place < R.cols(); ++place) {
            for (Index row = 0; row < R.rows(); ++row) {
                if (const double value = R(row, place); value != 0) {
                    if (!std::isfinite(value)) {
                        raise<ValueError>("the response at row %d, column %d is %g: it must be finite", row,
                                          place, value);
                    }
                    m_entries.push_back({row, value});
                }
            }
            if (m_entries.size() > m_starts.back()) {
                m_places.push_back(place);
            }
            m_starts.push_back(m_entries.size());
        }
    }

    std::span<Entry> content(Index place)
    {
        return {m_entries.data() + m_starts[place], m_entries.data() + m_starts[place + 1]};
    }

    std::vector<Entry> m_entries;
    std::vector<size_t> m_starts;
    std::vector<Index> m_places;
    std::vector<Column> m_columns;
};

/// The factors Q T of a list of independent columns that grows and shrinks: Q is square and orthogonal, T
/// upper triangular. Most of both is exactly zero for a sparse system, and zeros are skipped.
class Factors {
public:
    Factors(Index nrows, Index max_size)
        : m_q(matrix_t::Identity(nrows, nrows)), m_t(max_size, max_size), m_rotated(nrows), m_shares(max_size)
    {
    }

    /// Splits a column into a combination of the listed ones, `share(i)` of the i-th, and a part at right
    /// angles to them all, `height()` times `normal()`.
    void split(std::span<const Entry> column)
    {
        m_rotated.setZero();
        for (const Entry& entry : column) {
            m_rotated += entry.value * m_q.row(entry.row).transpose();
        }
        for (Index row = m_size + 1; row < m_rotated.size(); ++row) {
            if (m_rotated[row] != 0) {
                m_q.applyOnTheRight(m_size, row, eliminate(m_rotated[m_size], m_rotated[row]));
            }
        }
        m_shares.head(m_size) = m_rotated.head(m_size);
        for (Index i = m_size - 1; i >= 0; --i) {
            if (m_shares[i] != 0) {
                m_shares[i] /= m_t(i, i);
                m_shares.head(i) -= m_shares[i] * m_t.col(i).head(i);
            }
        }
    }

    double share(Index i) const { return m_shares[i]; }
    double height() const { return m_size < m_rotated.size() ? m_rotated[m_size] : 0; }
    /// Only if the height isn't 0.
    auto normal() const { return m_q.col(m_size); }

    /// Lists the column that was split last, whose height must not be 0.
    void append()
    {
        m_t.col(m_size).head(m_size + 1) = m_rotated.head(m_size + 1);
        ++m_size;
    }

    void erase(Index position)
    {
        --m_size;
        for (Index i = position; i < m_size; ++i) {
            // Moving a column one to the left would put its last entry below the diagonal.
            const auto rotation = eliminate(m_t(i, i + 1), m_t(i + 1, i + 1));
            m_t.middleCols(i + 2, m_size - i - 1).applyOnTheLeft(i, i + 1, rotation.adjoint());
            m_q.applyOnTheRight(i, i + 1, rotation);
            m_t.col(i).head(i + 1) = m_t.col(i + 1).head(i + 1);
        }
    }

private:
    /// Rotates all of `zeroed` into `kept`, and returns the rotation.
    static Eigen::JacobiRotation<double> eliminate(double& kept, double& zeroed)
    {
        Eigen::JacobiRotation<double> rotation;
        double length = 0;
        rotation.makeGivens(kept, zeroed, &length);
        kept = length;
        zeroed = 0;
        return rotation;
    }

    Index m_size = 0;
    matrix_t m_q;
    matrix_t m_t;
    /// The transpose of Q times the column that was split last.
    vector_t m_rotated;
    vector_t m_shares;
};

/// The active-set method of Lawson and Hanson, with a linear term.
///
/// The active columns are independent and their coefficients optimal; all others have 0. Each round raises
/// the coefficient along which the objective falls most steeply, while the active ones follow so as to stay
/// optimal. One that reaches 0 on the way leaves. So a column that depends on the active ones needs no
/// special care: it is raised until it has displaced one of them.
class ActiveSetFit {
public:
    ActiveSetFit(std::span<Column> columns, const vector_t& m)
        : m_columns(columns), m_residual(m), m_noise(relative_noise * m.stableNorm()),
          m_factors(m.size(), std::min(m.size(), std::ssize(columns)))
    {
        m_active.reserve(columns.size());
    }

    /// Sets the columns' coefficients, and returns whether they are the optimum.
    bool run(int max_rounds)
    {
        for (int round = 0; Column* column = steepest(); ++round) {
            if (round >= max_rounds) {
                return false;
            }
            activate(*column);
        }
        return true;
    }

private:
    /// Half the rate at which the objective falls as the column's coefficient rises.
    double slope(const Column& column) const { return column.dot(m_residual) - column.cost; }

    /// Null at the optimum.
    Column* steepest() const
    {
        Column* best = nullptr;
        double best_slope = m_noise;
        for (Column& column : m_columns) {
            if (const double here = slope(column); here > best_slope && !column.active) {
                best = &column;
                best_slope = here;
            }
        }
        return best;
    }

    /// How far the column that was split last can rise before an active coefficient reaches 0, and which.
    std::pair<double, Index> first_to_vanish() const
    {
        std::pair<double, Index> first(infinity, 0);
        for (Index i = 0; i < std::ssize(m_active); ++i) {
            if (m_factors.share(i) > 0) {
                first = std::min(first, {m_active[i]->coefficient / m_factors.share(i), i});
            }
        }
        return first;
    }

    void advance(Column& column, double step)
    {
        column.coefficient += step;
        for (Index i = 0; Column * active : m_active) {
            active->coefficient = std::max(0.0, active->coefficient - step * m_factors.share(i++));
        }
        // Moving the residual along the normal leaves the active slopes at 0 however ill-conditioned T is,
        // which working it out from the coefficients would not.
        if (m_factors.height() != 0) {
            m_residual -= (step * m_factors.height()) * m_factors.normal();
        }
    }

    void activate(Column& column)
    {
        while (true) {
            m_factors.split(column.entries);
            const double curvature = m_factors.height() * m_factors.height();
            const double to_minimum = curvature > 0 ? std::max(0.0, slope(column)) / curvature : infinity;
            const auto [to_bound, vanishing] = first_to_vanish();
            if (to_minimum == infinity && to_bound == infinity) {
                // The objective can't fall without end, so the slope was rounding error after all.
                column.cost = infinity;
                return;
            }
            advance(column, std::min(to_minimum, to_bound));
            if (to_minimum <= to_bound) {
                m_factors.append();
                m_active.push_back(&column);
                column.active = true;
                return;
            }
            deactivate(vanishing);
        }
    }

    void deactivate(Index position)
    {
        m_active[position]->coefficient = 0;
        m_active[position]->active = false;
        m_active.erase(m_active.begin() + position);
        m_factors.erase(position);
    }

    std::span<Column> m_columns;
    /// In the order of `m_factors`.
    std::vector<Column*> m_active;
    vector_t m_residual;
    double m_noise;
    Factors m_factors;
};

void check_vector(const char* name, const vector_t& vector, Index size)
{
    if (vector.size() != size) {
        raise<ValueError>("the %s vector has %d entries where the response needs %d", name, vector.size(),
                          size);
    }
    if (!vector.allFinite()) {
        raise<ValueError>("the %s vector holds a number that isn't finite", name);
    }
}

void check_params(const Params& params)
{
    if (params.model != lasso || !params.non_negative) {
        raise<ValueError>("model %d with non_negative %d isn't available: use a non-negative lasso",
                          static_cast<int>(params.model), params.non_negative);
    }
    if (!std::isfinite(params.lambda) || params.lambda < 0) {
        raise<ValueError>("lambda is %g: it must be finite and 0 or more", params.lambda);
    }
}

} // namespace

vector_t solve(const matrix_t& R, const vector_t& m, const Params& params, const vector_t& init,
               const vector_t& weight)
{
    check_vector("measured", m, R.rows());
    check_vector("weight", weight, R.cols());
    if (params.set_init) {
        check_vector("start", init, R.cols());
    }
    if ((weight.array() < 0).any()) {
        raise<ValueError>("a weight is %g: it must be 0 or more", weight.minCoeff());
    }
    check_params(params);

    SparseColumns sparse(R, weight, params.lambda);
    if (!ActiveSetFit(sparse.columns(), m).run(params.max_iter)) {
        Log::default_logger()->warn(
            "the fit of {} by {} stopped short of its optimum: raise max_iter (now {})", R.rows(), R.cols(),
            params.max_iter);
    }

    vector_t solution = vector_t::Zero(R.cols());
    for (const Column& column : sparse.columns()) {
        for (const Index place : column.places) {
            solution[place] = column.coefficient / column.length / static_cast<double>(column.places.size());
        }
    }
    return solution;
}

} // namespace Ostrel::Ress
