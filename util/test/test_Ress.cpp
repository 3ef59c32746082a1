/*
 * Tests a solver that finds non-negative coefficients x for a matrix R and a measured vector m
 * under a weighted lasso penalty. Answers for random systems are not compared with known ones:
 * is_optimum checks the conditions that an optimum has to meet. Other tests work out small answers
 * by hand, or require the same bits when the columns are reordered, a warning at the iteration
 * limit, and an error for bad input.
 */
#include "OstrelUtil/Ress.h"

#include "OstrelTesting/LogCapture.h"
#include "OstrelTesting/Raises.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <numeric>
#include <random>

namespace {

using namespace Ostrel;
using Ress::matrix_t;
using Ress::vector_t;
using Testing::raises;

struct System {
    matrix_t R;
    vector_t m;
    vector_t weight;
    Ress::Params params = {};

    vector_t solve() const { return Ress::solve(R, m, params, vector_t::Zero(R.cols()), weight); }
};

/// The problem is convex, so x is an optimum exactly if no coefficient can lower the objective by moving.
testing::AssertionResult is_optimum(const System& system, const vector_t& x)
{
    const vector_t residual = system.m - system.R * x;
    const double noise = 1e-9 * system.m.norm();
    for (Eigen::Index j = 0; j < x.size(); ++j) {
        // The slope is the gain from raising this coefficient, per unit of column length. Setting
        // it to zero for a column on its own gives x = (column . m) / length^2 - lambda * weight.
        // A zero column gets slope 0, which also avoids the division.
        const double length = system.R.col(j).norm();
        const double slope = length == 0 ? 0
                                         : system.R.col(j).dot(residual) / length -
                                               system.params.lambda * system.weight[j] * length;
        // A positive coefficient needs a slope of about zero; one at zero may have a negative
        // slope, as it can't go lower. The test is a negated conjunction so that NaN counts as a
        // failure.
        if (!(x[j] >= 0 && slope <= noise && (x[j] == 0 || slope >= -noise))) {
            return testing::AssertionFailure()
                   << "coefficient " << j << " is " << x[j] << " at slope " << slope;
        }
    }
    return testing::AssertionSuccess();
}

class Generator {
public:
    int below(int count) { return static_cast<int>(m_engine() % count); }
    double uniform() { return std::ldexp(m_engine(), -32); }

    /// Dense, of either sign, and mostly of less than full rank.
    System dense()
    {
        const int nrows = 1 + below(12), ncols = 1 + below(20), rank = 1 + below(12);
        return {signed_matrix(nrows, rank) * signed_matrix(rank, ncols),
                signed_matrix(nrows, 1),
                signed_matrix(ncols, 1).cwiseAbs(),
                {.lambda = below(3) * 0.01}};
    }

    /// Columns that cross one row of each of three planes, some dead: full of twins, dependence and ties. The
    /// rows' scales spread over `decades`.
    System crossings(int per_plane, int ncols, double decades)
    {
        System system{matrix_t::Zero(3 * per_plane, ncols), {}, vector_t(ncols), {.lambda = 1.0 * below(3)}};
        const int nweights = 1 + below(3);
        vector_t charge(ncols);
        for (int j = 0; j < ncols; ++j) {
            for (int plane = 0; plane < 3; ++plane) {
                // On average one entry in eight is left at 0; a column with three of these is
                // dead.
                system.R(plane * per_plane + below(per_plane), j) = below(8) > 0;
            }
            system.weight[j] = std::pow(3, below(nweights));
            charge[j] = below(ncols) < per_plane ? 1000 * (1 + below(3)) : 0;
        }
        system.m = system.R * charge + 100 * below(2) * signed_matrix(3 * per_plane, 1);
        for (int row = 0; row < 3 * per_plane; ++row) {
            const double scale = std::pow(10, decades * uniform());
            // Scales R and m alike, so that a charge that fits the rows exactly still does, while
            // the rows now count very differently.
            system.R.row(row) *= scale;
            system.m[row] *= scale;
        }
        return system;
    }

    std::vector<int> permutation(int size)
    {
        std::vector<int> order(size);
        std::iota(order.begin(), order.end(), 0);
        std::ranges::shuffle(order, m_engine);
        return order;
    }

private:
    matrix_t signed_matrix(int nrows, int ncols)
    {
        return matrix_t::NullaryExpr(nrows, ncols, [this] { return 2 * uniform() - 1; });
    }

    std::mt19937 m_engine{1};
};

TEST(Ress, ACoefficientOnItsOwnShrinksByLambdaTimesItsWeightAtAnyScale)
{
    for (const double scale : {1e-200, 1e-3, 1.0, 1e200}) {
        // Scaling R and m together leaves the answer unchanged, but squares of 1e-200 and 1e200
        // leave the range of a double. By hand: (100 + 2 * 200) / 5 - 2 * 9 = 82, 5 * 250 / 25 - 2
        // * 1 = 48, and 4 - 2 * 3 = -2, which is held at 0.
        const System system{scale * matrix_t{{1, 0, 0}, {2, 0, 0}, {0, 5, 0}, {0, 0, 1}},
                            scale * vector_t{{100, 200, 250, 4}},
                            vector_t{{9, 1, 3}},
                            {.lambda = 2}};
        EXPECT_TRUE(system.solve().isApprox(vector_t{{82, 48, 0}}, 1e-12)) << scale;
    }
}

TEST(Ress, ReachesTheOptimumOfRandomAndDegenerateSystems)
{
    const Testing::LogCapture capture;
    Generator random;
    for (int trial = 0; trial < 600; ++trial) {
        for (const System& system :
             {random.dense(), random.crossings(1 + random.below(8), 1 + random.below(80), 3 * (trial % 4))}) {
            ASSERT_TRUE(is_optimum(system, system.solve())) << "trial " << trial;
        }
    }
    const System wide = random.crossings(30, 2000, 1);
    EXPECT_TRUE(is_optimum(wide, wide.solve()));
    EXPECT_THAT(capture.lines(), testing::IsEmpty());
}

TEST(Ress, TheOrderOfTheColumnsChangesNoBitOfTheAnswer)
{
    Generator random;
    for (int trial = 0; trial < 100; ++trial) {
        const System system = random.crossings(4, 40, trial % 2);
        const std::vector<int> order = random.permutation(40);
        const System shuffled{system.R(Eigen::all, order), system.m, system.weight(order), system.params};
        // Column k of shuffled is column order[k] of system, so the expected answer is picked in
        // that order.
        ASSERT_EQ(shuffled.solve(), system.solve()(order).eval()) << "trial " << trial;
    }
}

TEST(Ress, TwinsShareEquallyAndADearerTwinOrAZeroColumnGetsNothing)
{
    // Columns 0, 2 and 3 are equal. The pair with weight 1 shares 101 - 1 = 100, with the default
    // lambda acting as 1; column 2 has weight 3 and stays at 0.
    const System system{matrix_t{{1, 0, 1, 1}, {1, 0, 1, 1}}, vector_t{{101, 101}}, vector_t{{1, 0, 3, 1}}};
    EXPECT_TRUE(system.solve().isApprox(vector_t{{50, 0, 0, 50}}, 1e-12));
}

TEST(Ress, EmptySystems)
{
    EXPECT_EQ((System{matrix_t(0, 0), {}, {}}.solve().size()), 0);
    EXPECT_EQ((System{matrix_t(2, 0), vector_t{{1, 2}}, {}}.solve().size()), 0);
    // Without rows nothing asks for a coefficient, so both stay at 0.
    EXPECT_EQ((System{matrix_t(0, 2), {}, vector_t{{1, 2}}}.solve()), vector_t::Zero(2));
}

TEST(Ress, WarnsWhenTheIterationLimitStopsIt)
{
    const Testing::LogCapture capture;
    const System system{matrix_t::Identity(2, 2), vector_t{{5, 9}}, vector_t{{1, 1}}, {.max_iter = 1}};
    // One step serves only the second coefficient, 9 - 1 = 8; the full answer would be 4 and 8.
    EXPECT_EQ(system.solve(), (vector_t{{0, 8}}));
    EXPECT_THAT(capture.lines(), testing::ElementsAre(testing::HasSubstr("raise max_iter (now 1)")));
}

TEST(Ress, RejectsWhatItCannotSolve)
{
    // Each case spoils one thing in a sound system, so the text shows which check spoke.
    const std::pair<const char*, void (*)(System&)> cases[] = {
        {"row 1, column 0", [](System& s) { s.R(1, 0) = NAN; }},
        {"measured vector holds", [](System& s) { s.m[0] = INFINITY; }},
        {"weight vector holds", [](System& s) { s.weight[1] = NAN; }},
        {"measured vector has 3", [](System& s) { s.m = vector_t::Ones(3); }},
        {"weight vector has 0", [](System& s) { s.weight = vector_t(); }},
        {"a weight is -1", [](System& s) { s.weight[0] = -1; }},
        {"lambda is inf", [](System& s) { s.params.lambda = INFINITY; }},
        {"lambda is -1", [](System& s) { s.params.lambda = -1; }},
        {"non-negative lasso", [](System& s) { s.params.model = Ress::elnet; }},
        {"non-negative lasso", [](System& s) { s.params.non_negative = false; }},
    };
    for (const auto& [text, spoil] : cases) {
        System system{matrix_t::Identity(2, 2), vector_t::Ones(2), vector_t::Ones(2)};
        spoil(system);
        EXPECT_TRUE(raises<ValueError>([&] { system.solve(); }, text));
    }
}

} // namespace
