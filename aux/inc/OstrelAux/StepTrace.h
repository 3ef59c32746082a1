#pragma once

#include "OstrelIface/ITrace.h"
#include "OstrelUtil/Waveform.h"

#include <mutex>
#include <vector>

namespace Ostrel::Aux {

/// A trace that is zero but for some runs of equal samples. It holds only those, until `charge()` is called.
class StepTrace : public ITrace {
public:
    struct Step {
        Waveform::Run run;
        float value;
    };

    /// The steps are in order, don't overlap, and lie within the `size` samples.
    StepTrace(int channel, int tbin, size_t size, std::vector<Step> steps);

    int channel() const override { return m_channel; }
    int tbin() const override { return m_tbin; }
    const ChargeSequence& charge() const override;
    size_t size() const override { return m_size; }
    float sample(size_t index) const override;

private:
    int m_channel;
    int m_tbin;
    size_t m_size;
    std::vector<Step> m_steps;

    // Nodes on different threads may be reading one frame.
    mutable std::once_flag m_expanded;
    mutable ChargeSequence m_charge;
};

} // namespace Ostrel::Aux
