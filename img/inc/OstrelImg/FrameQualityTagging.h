#pragma once

#include "OstrelAux/Logger.h"
#include "OstrelIface/IAnodePlane.h"
#include "OstrelIface/IConfigurable.h"
#include "OstrelIface/IFrameFilter.h"
#include "OstrelImg/NoisyWindows.h"

#include <string>
#include <unordered_map>
#include <vector>

namespace Ostrel::Img {

/// Passes a frame on, or replaces it by one without traces, tags or masks if it is too busy or has a noisy
/// window that reaches into the time of interest. NoisyWindows.h explains the terms of the search.
///
/// A channel's threshold is the entry of the wiener summary at the position of its wiener trace, so the
/// traces may come in any order and the channels be numbered in any way. A channel of the anode without a
/// wiener trace is never above its threshold. The rows of a plane are its channels in the order of its wires,
/// and the rows of one face come before those of the next.
///
/// - "anode": the "type:name" of the anode plane
/// - "gauss_trace_tag": not used
/// - "wiener_trace_tag": the tag of the traces that are graded; its summary holds an entry for each
/// - "cm_tag": the name of a channel mask that the frame must have
/// - "tick0", "nticks": the first tick examined, and how many
/// - "nrebin": ticks in a bin
/// - "length_cut": a region counts if it has more rows than this
/// - "ch_threshold": a bin makes a record if its regions cover more rows than this
/// - "time_cut": records up to this many bins apart are in one run
/// - "n_cover_cut3": for u, v and w, the rows that the regions of a cover record must span more than
/// - "percent_threshold": for u, v and w, they must also cover more than this share (0 to 1) of their span...
/// - "threshold1": ...or else more than this many rows
/// - "threshold2": for u, v and w, the regions of a fire record cover more rows than this
/// - "n_cover_cut1", "n_fire_cut1": a run with at least these many cover and fire records is noisy
/// - "n_cover_cut2", "n_fire_cut2": so is one with at least these many, if...
/// - "fire_threshold": ...its fire records cover more than this share of the plane's rows on average
/// - "min_time", "max_time": the time of interest, in ticks from "tick0"
/// - "flag_corr": if 1, the first range of every channel in the mask is widened to take in the noisy windows
/// - "global_threshold": too busy is when the three planes' shares of cells above 0 add up to more than this
class FrameQualityTagging : public Aux::Logger, public IFrameFilter, public IConfigurable {
public:
    FrameQualityTagging();

    bool operator()(const IFrame::pointer& in, IFrame::pointer& out) override;

    void check_configuration(const Configuration& cfg) const override;
    void configure(const Configuration& cfg) override;
    Configuration default_configuration() const override;

private:
    /// The numbers appear in the log.
    enum class Quality { clean = 0, noisy_elsewhere = 1, noisy = 2, busy = 3 };

    struct Grade {
        Quality quality = Quality::clean;
        /// Of all planes, in the frame's ticks.
        Waveform::TickRangeList noisy_ticks;
    };

    NoisyWindows::Cuts cuts(int plane) const;
    /// By channel ident.
    std::unordered_map<int, double> thresholds(const IFrame& frame, const ITrace::vector& traces) const;
    Grade grade(const IFrame::pointer& frame) const;

    IAnodePlane::pointer m_anode;
    std::string m_gauss_trace_tag = "gauss";
    std::string m_wiener_trace_tag = "wiener";
    std::string m_cm_tag = "bad";
    int m_tick0 = 0;
    int m_nticks = 9592;
    int m_nrebin = 4;
    int m_length_cut = 12;
    int m_time_cut = 12;
    int m_ch_threshold = 100;
    int m_n_cover_cut1 = 12;
    int m_n_fire_cut1 = 14;
    int m_n_cover_cut2 = 6;
    int m_n_fire_cut2 = 6;
    float m_fire_threshold = 0.22f;
    std::vector<int> m_n_cover_cut3 = {1200, 1200, 1800};
    std::vector<float> m_percent_threshold = {0.25f, 0.25f, 0.2f};
    std::vector<float> m_threshold1 = {300, 300, 360};
    std::vector<float> m_threshold2 = {150, 150, 180};
    int m_min_time = 3180;
    int m_max_time = 7870;
    int m_flag_corr = 0;
    float m_global_threshold = 0.048f;
};

} // namespace Ostrel::Img
