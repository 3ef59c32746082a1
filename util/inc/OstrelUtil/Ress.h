#pragma once

/// Regularised least squares.

#include <Eigen/Core>

namespace Ostrel::Ress {

using vector_t = Eigen::VectorXd;
using matrix_t = Eigen::MatrixXd;

enum Model { unknown = 0, lasso = 1, elnet = 2 };

struct Params {
    /// Only `lasso` is available.
    Model model = lasso;
    /// The strength of the penalty.
    double lambda = 1;
    /// How many times a coefficient may be raised from 0. At this limit the fit stops short, with a warning.
    int max_iter = 100000;
    /// Has no effect: the fit runs to the optimum.
    double tolerance = 1e-3;
    /// Must be set.
    bool non_negative = true;
    /// Has no effect: the answer never depends on a start vector.
    bool set_init = false;
    /// Has no effect on a lasso.
    double alpha = 1;
};

/// The x >= 0 that minimises, with R_j the j-th column of `R`,
///
///     |m - R x|^2 + 2 lambda sum_j weight_j |R_j|^2 x_j
///
/// so that a coefficient on its own shrinks by lambda times its weight, however the rows are scaled.
///
/// Columns may depend on each other. Where that leaves several optima, the one returned doesn't depend on the
/// order of the columns, and columns of equal content and weight share equally. A zero column gets 0.
///
/// Raises `ValueError` for sizes that don't match, a number that isn't finite, a negative lambda or weight,
/// and parameters that aren't available.
vector_t solve(const matrix_t& R, const vector_t& m, const Params& params, const vector_t& init,
               const vector_t& weight);

inline double chi2_base(const vector_t& measured, const vector_t& predicted)
{
    return (measured - predicted).squaredNorm();
}

/// A figure of merit for the size of a solution; not the penalty that `solve` applies.
inline double chi2_l1(const vector_t& measured, const vector_t& solution, double lambda)
{
    return 2 * lambda * solution.lpNorm<1>() * static_cast<double>(measured.size());
}

} // namespace Ostrel::Ress
