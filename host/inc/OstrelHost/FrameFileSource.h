#pragma once

#include "OstrelAux/Logger.h"
#include "OstrelIface/IAnodePlane.h"
#include "OstrelIface/IConfigurable.h"
#include "OstrelIface/IFrameSource.h"

#include <map>
#include <set>
#include <string>
#include <vector>

namespace Ostrel::Host {

/// One frame from each .npz file, as `numpy.savez` or `numpy.savez_compressed` writes it, with the arrays
///
///     traces/TAG      float32, traces x ticks, from tick 0
///     channels/TAG    integers: each trace's channel ident
///     summary/TAG     optional: one number for each trace
///     mask/NAME       optional: integers, rows of (channel, first tick, end tick)
///     ident           optional scalar; by default the file's position in the list, from 0
///     time, tick      optional scalars (ns); by default 0 and 500
///
/// Integers and numbers may have 32 or 64 bits. The frame's traces are in the order of their tags' names.
/// Other members are passed over, with one warning for each name.
///
/// Whatever is wrong with a file raises `ValueError`, which names the file and the member; so does an ident
/// that an earlier file had, since the two frames could be clustered as one. "summary/wiener" holds each
/// trace's noise, which is 0 or more, and the longest trace times the tick may be at most INT_MAX ticks of
/// 500 ns, so that components can count the frame's times in ints.
///
/// A frame must also fit the anode that images it: under "gauss" and "wiener", the tags that imaging reads,
/// one trace for every channel of the anode, and none twice; both tags, with the summary of "wiener", of one
/// set of channels in one order and of one number of ticks, which is not 0; and mask rows only for channels
/// with traces. Other tags are read as they are. Channels that the anode lacks may have traces, since a file
/// may hold a larger detector than the one that a graph images.
///
/// - "files": the list of file names; no two may name one file, by its device and inode where it exists and
///   else by the path that its name resolves to
/// - "anode": the "type:name" of the anode plane; "" reads frames without checking them against one
class FrameFileSource : public Aux::Logger, public IFrameSource, public IConfigurable {
public:
    FrameFileSource();

    Configuration default_configuration() const override;
    /// Starts again at the first file.
    void configure(const Configuration& cfg) override;

    bool operator()(IFrame::pointer& out) override;

protected:
    /// Called once each member of a frame file is read, with its name less ".npy", so that a test can replace
    /// the file between two members.
    virtual void member_read(const std::string& /*member*/) {}

private:
    IFrame::pointer read(size_t position);

    std::vector<std::string> m_files;
    std::string m_anode_tn = "AnodePlane";
    IAnodePlane::pointer m_anode;

    size_t m_next_position = 0;
    std::map<int, size_t> m_position_of_ident;
    std::set<std::string> m_unknown_members;
};

} // namespace Ostrel::Host
