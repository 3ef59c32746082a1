#pragma once

#include "OstrelIface/IFrame.h"

#include <functional>
#include <string>

namespace Ostrel::Bench {

/// What `ostrel-host` takes for a frame, from its file to that of its result.
struct FileSeconds {
    double reading = 0;
    double imaging = 0;
    double writing = 0;
};

/// Writes `frame(1)` to `frame(nframes)` into a temporary folder, as `numpy.savez` or
/// `numpy.savez_compressed` would, and runs the host on them. The frames' traces must start at tick 0 and
/// have one length.
FileSeconds run_on_files(const std::string& imaging_file, int nframes,
                         const std::function<IFrame::pointer(int)>& frame, bool compressed);

} // namespace Ostrel::Bench
