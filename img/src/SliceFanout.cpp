/*
 * Reports for a slice fanout: a multiplicity that is not positive is logged as critical and raised
 * as a ValueError, and a null slice, the end of the stream, is logged at debug level.
 */
#include "OstrelImg/SliceFanout.h"

#include "OstrelUtil/NamedFactory.h"

OSTREL_FACTORY(SliceFanout, Ostrel::Img::SliceFanout, Ostrel::INamed, Ostrel::ISliceFanout,
               Ostrel::IConfigurable)

namespace Ostrel::Img {

void SliceFanout::reject(int) const
{
    log->critical("multiplicity must be positive");
    raise<ValueError>("SliceFanout multiplicity must be positive");
}

void SliceFanout::log_call(const ISlice::pointer& in) const
{
    if (!in) {
        log->debug("sending out {} EOSes", m_multiplicity);
    }
}

} // namespace Ostrel::Img
