#pragma once

#include "OstrelAux/Logger.h"
#include "OstrelIface/IAnodePlane.h"
#include "OstrelIface/IConfigurable.h"
#include "OstrelIface/IFrameFilter.h"

#include <string>
#include <vector>

namespace Ostrel::Img {

/// Edits one channel mask, creating it if need be, and passes the rest of the frame on. In this order:
///
/// 1. Shorted: a gap of exactly two channels in the mask takes the ranges of the channels beside it.
/// 2. Veto: listed channels are added.
/// 3. Dead: groups of channels with too few large samples are added.
/// 4. Boundaries: every range is widened to tick boundaries, and a channel's ranges are joined.
///
/// The first three leave a channel alone that is in the mask already. They work on groups of channels: group
/// i runs from the ident "..._llimit"[i] up to, but without, "..._hlimit"[i], and "ncount_..." are in use.
///
/// - "anode": the "type:name" of an anode plane; it must exist, but is not read
/// - "cm_tag": the name of the mask
/// - "trace_tag": the tag of the traces whose large samples are counted
/// - "start", "end": the range (ticks, without its end) given to vetoed and dead channels
/// - "ncount_cont_ch", "cont_ch_llimit", "cont_ch_hlimit": the groups in which channels may be shorted
/// - "ncount_veto_ch", "veto_ch_llimit", "veto_ch_hlimit": the groups to veto
/// - "ncount_dead_ch", "dead_ch_llimit", "dead_ch_hlimit": the groups that may be dead
/// - "dead_ch_charge": a sample above this is large; it counts for the first group that holds its channel
/// - "dead_ch_ncount": a group with fewer large samples is dead
/// - "ncount_org": how many boundaries of each kind are in use; 0 skips the step
/// - "org_llimit": a range's first tick moves to the last of these that is not above it
/// - "org_hlimit": a range's end tick moves to the first of these that is not below it
class CMMModifier : public Aux::Logger, public IFrameFilter, public IConfigurable {
public:
    CMMModifier();

    bool operator()(const IFrame::pointer& in, IFrame::pointer& out) override;

    void check_configuration(const Configuration& cfg) const override;
    void configure(const Configuration& cfg) override;
    Configuration default_configuration() const override;

private:
    void add_shorted(Waveform::ChannelRangeMap& mask) const;
    void add_vetoed(Waveform::ChannelRangeMap& mask) const;
    void add_dead(Waveform::ChannelRangeMap& mask, const IFrame::pointer& frame) const;
    void add_group(Waveform::ChannelRangeMap& mask, int lower, int upper, const char* reason) const;
    void snap_to_boundaries(Waveform::ChannelRangeMap& mask) const;

    IAnodePlane::pointer m_anode;
    std::string m_cm_tag = "bad";
    std::string m_trace_tag = "gauss";
    int m_start = 0;
    int m_end = 0;

    int m_ncount_cont_ch = 1;
    std::vector<int> m_cont_ch_llimit = {0};
    std::vector<int> m_cont_ch_hlimit = {0};

    int m_ncount_veto_ch = 1;
    std::vector<int> m_veto_ch_llimit = {0};
    std::vector<int> m_veto_ch_hlimit = {0};

    int m_dead_ch_ncount = 0;
    float m_dead_ch_charge = 1000;
    int m_ncount_dead_ch = 1;
    std::vector<int> m_dead_ch_llimit = {0};
    std::vector<int> m_dead_ch_hlimit = {0};

    int m_dead_org = 0;
    std::vector<int> m_dead_org_llimit = {0};
    std::vector<int> m_dead_org_hlimit = {0};

    size_t m_count = 0;
};

} // namespace Ostrel::Img
