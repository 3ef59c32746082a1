/*
 * Stores a trace as runs of constant value and expands it to samples once, on the first call of
 * `charge`, even with several threads. Runs must lie within `m_size`.
 */
#include "OstrelAux/StepTrace.h"

#include <algorithm>
#include <utility>

namespace Ostrel::Aux {

StepTrace::StepTrace(int channel, int tbin, size_t size, std::vector<Step> steps)
    : m_channel(channel), m_tbin(tbin), m_size(size), m_steps(std::move(steps))
{
}

const ITrace::ChargeSequence& StepTrace::charge() const
{
    std::call_once(m_expanded, [this] {
        m_charge.resize(m_size);
        for (const auto& [run, value] : m_steps) {
            std::fill_n(m_charge.begin() + run.begin, run.size(), value);
        }
    });
    return m_charge;
}

float StepTrace::sample(size_t index) const
{
    // Needs steps sorted by their ends. With runs [2,4) and [6,9), index 5 finds the second, which
    // begins later, so the sample is 0.
    const auto step = std::ranges::upper_bound(m_steps, index, {}, [](const Step& s) { return s.run.end; });
    return step != m_steps.end() && step->run.begin <= index ? step->value : 0;
}

} // namespace Ostrel::Aux
