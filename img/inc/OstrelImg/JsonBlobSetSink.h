#pragma once

#include "OstrelIface/IBlobSetSink.h"
#include "OstrelIface/IConfigurable.h"
#include "OstrelUtil/Logging.h"
#include "OstrelUtil/Units.h"

#include <string>

namespace Ostrel::Img {

/// Writes each blob set that has blobs to a JSON file, which appears under its name only when it is complete,
/// and returns false if it can't:
///
///     {"blobs": [{"points": [[x, y, z], ...],
///                 "values": {"charge": ..., "uncert": ..., "ident": ..., "inset": ...}}, ...]}
///
/// The points are a blob's corners in mm, all at the drift distance at which the first blob's slice starts.
/// "inset" is the blob's position in the file.
///
/// - "filename": with a '%', a printf-style pattern that is given the set's ident
/// - "face": the ident of the anode face whose blobs are written; negative for all
/// - "drift_speed": in mm/ns
class JsonBlobSetSink : public IBlobSetSink, public IConfigurable {
public:
    Configuration default_configuration() const override;
    void configure(const Configuration& cfg) override;

    bool operator()(const IBlobSet::pointer& bs) override;

private:
    bool write(const Json::Value& top, const std::string& fname) const;

    double m_drift_speed = 0.0016 * units::mm / units::ns;
    std::string m_filename = "blobs-%02d.json";
    int m_face = 0;
    Log::logptr_t l = Log::logger("io", true);
};

} // namespace Ostrel::Img
