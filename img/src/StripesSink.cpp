/*
 * Consumes stripe sets, asking each non-null one for its stripes and dropping the result; a null
 * set is accepted too.
 */
#include "OstrelImg/StripesSink.h"

#include "OstrelUtil/NamedFactory.h"

OSTREL_FACTORY(StripesSink, Ostrel::Img::StripesSink, Ostrel::IStripeSetSink)

namespace Ostrel::Img {

bool StripesSink::operator()(const IStripeSet::pointer& set)
{
    if (set) {
        set->stripes();
    }
    return true;
}

} // namespace Ostrel::Img
