/*
 * Keeps the samples of one channel in full, moved in at construction. `charge()` returns a
 * reference to them, which is valid only while the trace lives.
 */
#pragma once

#include "OstrelIface/ITrace.h"

#include <utility>

namespace Ostrel::Aux {

class SimpleTrace : public ITrace {
public:
    SimpleTrace(int channel, int tbin, ChargeSequence charge)
        : m_channel(channel), m_tbin(tbin), m_charge(std::move(charge))
    {
    }

    int channel() const override { return m_channel; }
    int tbin() const override { return m_tbin; }
    const ChargeSequence& charge() const override { return m_charge; }

private:
    int m_channel;
    int m_tbin;
    ChargeSequence m_charge;
};

} // namespace Ostrel::Aux
