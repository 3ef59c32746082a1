/*
 * Bundles tensors under one ident, with metadata of the set's own beside that of each tensor.
 */
#pragma once

#include "OstrelIface/ITensor.h"

namespace Ostrel {

class ITensorSet : public IData<ITensorSet> {
public:
    virtual int ident() const = 0;
    virtual Configuration metadata() const = 0;
    /// May be null.
    virtual ITensor::shared_vector tensors() const = 0;
};

} // namespace Ostrel
