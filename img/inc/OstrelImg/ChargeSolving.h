#pragma once

#include "OstrelAux/Logger.h"
#include "OstrelIface/IClusterFilter.h"
#include "OstrelIface/IConfigurable.h"

#include <string>
#include <vector>

namespace Ostrel::Img {

/// Fits the charges of a cluster's blobs to the measures of `BlobGrouping` (see CSGraph.h). Blobs without a
/// usable measure or with too little charge are removed, and so are the measures that took no part.
///
/// The fit penalises each blob's charge by a weight, and runs once for each weighting strategy, on the blobs
/// that the run before has left. The strategies look at a blob's neighbours in the input:
///
///     "uniform"   9
///     "simple"    the number of slices that hold the blob or a neighbour
///     "zelmor"    9, divided by 3 for each direction in time with a neighbour of 300 electrons or more
///
/// - "meas_value_threshold": the least charge of a usable measure, in electrons
/// - "meas_error_threshold": the largest uncertainty of a usable measure, in electrons
/// - "blob_value_threshold": the least fitted charge of a blob that stays, in electrons
/// - "weighting_strategies": a list of those names; `configure` empties it if the key is missing
/// - "solve_config": "zelmor" or "simple", as in `CS::SolveParams`
/// - "whiten": whether each measure is weighted by its uncertainty
/// - "blob_error_threshold", "lasso_tolerance", "lasso_minnorm": accepted, without effect
class ChargeSolving : public Aux::Logger, public IClusterFilter, public IConfigurable {
public:
    using value_t = Measurement::float32;

    ChargeSolving();

    void configure(const Configuration& cfg) override;
    Configuration default_configuration() const override;

    bool operator()(const input_pointer& in, output_pointer& out) override;

private:
    value_t m_meas_thresh{10, 1e9};
    value_t m_blob_thresh{-1, 0};
    double m_lasso_tolerance = 1e-3;
    double m_lasso_minnorm = 1e-6;
    std::vector<std::string> m_weighting_strategies{"zelmor"};
    std::string m_solve_config = "zelmor";
    bool m_whiten = true;

    int m_count = 0;
};

} // namespace Ostrel::Img
