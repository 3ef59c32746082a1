/*
 * Checks two inputs of slicing, the configured tick span and a trace's first tick, and raises
 * ValueError for a span below 1 or a negative tick.
 */
#include "OstrelImg/Slicing.h"

#include "OstrelUtil/Exceptions.h"

namespace Ostrel::Img {

int read_tick_span(const Configuration& cfg, int current)
{
    const int tick_span = get(cfg, "tick_span", current);
    if (tick_span < 1) {
        raise<ValueError>("\"tick_span\" is %d: it must be 1 or more", tick_span);
    }
    return tick_span;
}

size_t first_tick(const ITrace& trace)
{
    // Tested while still signed, as -1 converted to size_t would become a huge tick.
    if (trace.tbin() < 0) {
        raise<ValueError>(
            "a trace of channel %d starts at tick %d: count ticks from 0, and put the offset in "
            "the frame's time",
            trace.channel(), trace.tbin());
    }
    return trace.tbin();
}

} // namespace Ostrel::Img
