/*
 * Reports for a node that fans out blob sets: one method refuses a bad multiplicity, the other
 * logs a call.
 */
#include "OstrelImg/BlobSetFanout.h"

#include "OstrelUtil/NamedFactory.h"

OSTREL_FACTORY(BlobSetFanout, Ostrel::Img::BlobSetFanout, Ostrel::INamed, Ostrel::IBlobSetFanout,
               Ostrel::IConfigurable)

namespace Ostrel::Img {

void BlobSetFanout::reject(int multiplicity) const
{
    log->critical("multiplicity must be positive, got {}", multiplicity);
    raise<ValueError>("BlobSetFanout multiplicity must be positive");
}

// Only reads `m_count`; advancing it is left to the caller.
void BlobSetFanout::log_call(const IBlobSet::pointer& in) const
{
    if (in) {
        log->debug("call={} fanout blob set {} with {}", m_count, in->ident(), in->blobs().size());
    } else {
        log->debug("EOS at call={}", m_count);
    }
}

} // namespace Ostrel::Img
