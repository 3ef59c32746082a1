/*
 * Puts a batch of depos under one ident and hands them out as one shared vector.
 */
#pragma once

#include "OstrelIface/IDepo.h"

namespace Ostrel {

class IDepoSet : public IData<IDepoSet> {
public:
    virtual int ident() const = 0;
    /// Never null.
    virtual IDepo::shared_vector depos() const = 0;
};

} // namespace Ostrel
