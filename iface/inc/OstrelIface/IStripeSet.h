/*
 * Groups stripes under one ident, such as those that `ISliceStriper` finds in a slice.
 */
#pragma once

#include "OstrelIface/IStripe.h"

namespace Ostrel {

class IStripeSet : public IData<IStripeSet> {
public:
    virtual int ident() const = 0;
    virtual const IStripe::vector& stripes() const = 0;
};

} // namespace Ostrel
