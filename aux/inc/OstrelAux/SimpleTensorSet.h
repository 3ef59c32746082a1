/*
 * Bundles an ident, metadata and a shared list of tensors. The list defaults to null rather than
 * to an empty one, so test what `tensors()` returns before using it.
 */
#pragma once

#include "OstrelIface/ITensorSet.h"

#include <utility>

namespace Ostrel::Aux {

class SimpleTensorSet : public ITensorSet {
public:
    explicit SimpleTensorSet(int ident, Configuration md = {}, ITensor::shared_vector tv = nullptr)
        : m_ident(ident), m_md(std::move(md)), m_tv(std::move(tv))
    {
    }

    int ident() const override { return m_ident; }
    Configuration metadata() const override { return m_md; }
    ITensor::shared_vector tensors() const override { return m_tv; }

private:
    int m_ident;
    Configuration m_md;
    ITensor::shared_vector m_tv;
};

} // namespace Ostrel::Aux
