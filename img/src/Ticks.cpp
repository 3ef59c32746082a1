/*
 * Gives checked tick numbers, either from a trace's start or from a time and a tick period, and
 * raises ValueError for those out of range.
 */
#include "OstrelImg/Ticks.h"

#include "OstrelUtil/Exceptions.h"

#include <cmath>
#include <limits>

namespace Ostrel::Img {

size_t first_tick(const ITrace& trace)
{
    if (trace.tbin() < 0) {
        raise<ValueError>(
            "a trace of channel %d starts at tick %d: count ticks from 0, and put the offset in "
            "the frame's time",
            trace.channel(), trace.tbin());
    }
    return trace.tbin();
}

int nearest_tick(double time, double period)
{
    constexpr int most = std::numeric_limits<int>::max();
    // Halves round away from zero, so 1250 ns at 500 ns a tick is tick 3.
    const double tick = std::round(time / period);
    // Negating the range test also rejects NaN, for which both comparisons are false. The cast
    // below is undefined for such values.
    if (!(0 <= tick && tick <= most)) {
        raise<ValueError>("%g ns is tick %g at %g ns a tick: it must be from 0 to %d", time, tick, period,
                          most);
    }
    return static_cast<int>(tick);
}

} // namespace Ostrel::Img
