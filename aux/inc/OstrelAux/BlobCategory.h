#pragma once

#include "OstrelIface/IBlob.h"

#include <string_view>

namespace Ostrel::Aux {

/// Whether a blob is well formed, or else the first thing that is wrong with it.
class BlobCategory {
public:
    enum Status {
        okay,
        null,
        nostrips,
        /// A strip holds no wire.
        nowidth,
        nocorners,
        /// Its corners enclose no area, or it has no slice that lasts any time.
        novolume,
    };

    explicit BlobCategory(const IBlob::pointer& blob);

    Status status() const { return m_status; }

    /// The status as it is spelled above.
    std::string_view name() const;

private:
    Status m_status;
};

} // namespace Ostrel::Aux
