#include "OstrelHost/FrameFileSource.h"

#include "OstrelAux/FrameTools.h"
#include "OstrelAux/SimpleFrame.h"
#include "OstrelAux/SimpleTrace.h"
#include "OstrelHost/NpyReader.h"
#include "OstrelUtil/NamedFactory.h"

#include <algorithm>
#include <climits>
#include <numeric>

OSTREL_FACTORY(FrameFileSource, Ostrel::Host::FrameFileSource, Ostrel::INamed, Ostrel::IFrameSource,
               Ostrel::IConfigurable)

namespace Ostrel::Host {

namespace {

/// The arrays of an .npz file, by the names that NumPy gives them: without ".npy".
class FrameFile {
public:
    explicit FrameFile(const std::string& path) : m_path(path)
    {
        try {
            m_members = read_zip_directory(path);
        } catch (const std::exception& error) {
            raise<ValueError>("frame file \"%s\": %s", path, errstr(error));
        }
    }

    bool has(const std::string& name) const { return m_members.contains(name + suffix); }

    /// What follows `prefix` in the names that begin with it.
    std::set<std::string> names_under(const std::string& prefix) const
    {
        std::set<std::string> names;
        for (const auto& [member, entry] : m_members) {
            if (member.starts_with(prefix) && member.ends_with(suffix)) {
                names.insert(member.substr(prefix.size(), member.size() - prefix.size() - suffix.size()));
            }
        }
        return names;
    }

    /// What `decode` makes of the array. Any error gains the names of the file and the member.
    template <typename Decode>
    auto read(const std::string& name, Decode decode)
    {
        if (!has(name)) {
            fail(name, "it is missing");
        }
        m_read.insert(name + suffix);
        try {
            NpyReader array(m_path, m_members.at(name + suffix));
            return decode(array);
        } catch (const std::exception& error) {
            fail(name, errstr(error));
        }
    }

    template <typename Decode, typename T>
    T read(const std::string& name, Decode decode, T if_missing)
    {
        return has(name) ? read(name, decode) : if_missing;
    }

    /// The members that were not read, less the entries that some zip programs make for directories.
    std::vector<std::string> unread() const
    {
        std::vector<std::string> members;
        for (const auto& [member, entry] : m_members) {
            if (!m_read.contains(member) && !member.ends_with('/')) {
                members.push_back(member);
            }
        }
        return members;
    }

    [[noreturn]] void fail(const std::string& name, const std::string& problem) const
    {
        raise<ValueError>("frame file \"%s\", member \"%s\": %s", m_path, name, problem);
    }

private:
    static inline const std::string suffix = ".npy";

    std::string m_path;
    ZipDirectory m_members;
    std::set<std::string> m_read;
};

void check_shape(const NpyReader& array, bool fits, const std::string& expected)
{
    if (!fits) {
        raise<ValueError>("it has the shape %s: it must be %s", npyhdr::shape_text(array.shape()), expected);
    }
}

int decode_ident(NpyReader& array)
{
    check_shape(array, array.shape().empty(), "a scalar");
    return array.integers().front();
}

double decode_time(NpyReader& array)
{
    check_shape(array, array.shape().empty(), "a scalar");
    return array.numbers().front();
}

double decode_tick(NpyReader& array)
{
    const double tick = decode_time(array);
    if (tick <= 0) {
        raise<ValueError>("it is %g: it must be positive", tick);
    }
    return tick;
}

std::vector<int> decode_channels(NpyReader& array)
{
    check_shape(array, array.shape().size() == 1, "a list");
    return array.integers();
}

ITrace::vector decode_traces(NpyReader& array, const std::vector<int>& channels)
{
    const npyhdr::shape_t& shape = array.shape();
    check_shape(array, shape.size() == 2 && shape[0] == channels.size() && shape[1] <= INT_MAX,
                String::format("(%d, ticks), with a row for each of the tag's channels", channels.size()));
    ITrace::vector traces;
    for (ITrace::ChargeSequence& samples : array.rows()) {
        traces.push_back(std::make_shared<Aux::SimpleTrace>(channels[traces.size()], 0, std::move(samples)));
    }
    return traces;
}

IFrame::trace_summary_t decode_summary(NpyReader& array, size_t ntraces)
{
    check_shape(array, array.shape() == npyhdr::shape_t{ntraces},
                String::format("(%d,), with a number for each of the tag's traces", ntraces));
    return array.numbers();
}

Waveform::ChannelRangeMap decode_mask(NpyReader& array)
{
    constexpr size_t ncolumns = 3;
    const npyhdr::shape_t& shape = array.shape();
    const bool is_empty_list = shape == npyhdr::shape_t{0};
    check_shape(array, is_empty_list || (shape.size() == 2 && shape[1] == ncolumns),
                "rows of (channel, first tick, end tick)");

    const std::vector<int> cells = array.integers();
    Waveform::ChannelRangeMap mask;
    for (size_t row = 0; row < shape[0]; ++row) {
        const int channel = cells[ncolumns * row];
        const Waveform::TickRange range(cells[ncolumns * row + 1], cells[ncolumns * row + 2]);
        if (range.second < range.first) {
            raise<ValueError>("row %d ends at tick %d, before its first tick %d", row, range.second,
                              range.first);
        }
        mask[channel].push_back(range);
    }
    return mask;
}

Waveform::ChannelMaskMap read_masks(FrameFile& file)
{
    Waveform::ChannelMaskMap masks;
    for (const std::string& name : file.names_under("mask/")) {
        masks[name] = file.read("mask/" + name, decode_mask);
    }
    return masks;
}

/// Those of channels and summaries too, so that traces missing beside them are noticed.
std::set<std::string> trace_tags(const FrameFile& file)
{
    std::set<std::string> tags = file.names_under("traces/");
    tags.merge(file.names_under("channels/"));
    tags.merge(file.names_under("summary/"));
    return tags;
}

struct TaggedTraces {
    IFrame::trace_list_t indices;
    IFrame::trace_summary_t summary;
};

/// Appends the tag's traces to `traces`.
TaggedTraces read_tag(FrameFile& file, const std::string& tag, ITrace::vector& traces)
{
    const std::vector<int> channels = file.read("channels/" + tag, decode_channels);
    const ITrace::vector added =
        file.read("traces/" + tag, [&](NpyReader& array) { return decode_traces(array, channels); });

    TaggedTraces tagged{IFrame::trace_list_t(added.size()), {}};
    std::iota(tagged.indices.begin(), tagged.indices.end(), traces.size());
    if (file.has("summary/" + tag)) {
        tagged.summary = file.read("summary/" + tag,
                                   [&](NpyReader& array) { return decode_summary(array, added.size()); });
    }
    traces.insert(traces.end(), added.begin(), added.end());
    return tagged;
}

IFrame::pointer read_frame(FrameFile& file, int ident)
{
    const double time = file.read("time", decode_time, 0.0);
    const double tick = file.read("tick", decode_tick, Aux::default_tick);
    Waveform::ChannelMaskMap masks = read_masks(file);

    ITrace::vector traces;
    std::map<std::string, TaggedTraces> tags;
    for (const std::string& tag : trace_tags(file)) {
        tags[tag] = read_tag(file, tag, traces);
    }
    // A frame may be empty, but a file with other arrays in place of traces was not meant as one.
    if (const auto others = file.unread(); tags.empty() && !others.empty()) {
        file.fail("traces/TAG", "there is none, and \"" + others.front() + "\" is no part of a frame");
    }

    auto frame = std::make_shared<Aux::SimpleFrame>(ident, time, std::move(traces), tick, std::move(masks));
    for (auto& [tag, tagged] : tags) {
        frame->tag_traces(tag, std::move(tagged.indices), std::move(tagged.summary));
    }
    return frame;
}

} // namespace

FrameFileSource::FrameFileSource() : Aux::Logger("FrameFileSource", "io") {}

Configuration FrameFileSource::default_configuration() const
{
    Configuration cfg;
    cfg["files"] = json_array(m_files);
    return cfg;
}

void FrameFileSource::configure(const Configuration& cfg)
{
    const Configuration& files = branch(cfg, "files");
    if (files.isArray()) {
        m_files = convert<std::vector<std::string>>(files);
    } else if (!files.isNull()) {
        raise<ValueError>("\"files\" must be a list of names, such as [\"frame.npz\"]");
    }
    m_next_position = 0;
    m_position_of_ident.clear();
    m_unknown_members.clear();
}

bool FrameFileSource::operator()(IFrame::pointer& out)
{
    out = nullptr;
    if (m_next_position < m_files.size()) {
        out = read(m_next_position++);
    }
    return true;
}

IFrame::pointer FrameFileSource::read(size_t position)
{
    const std::string& path = m_files[position];
    FrameFile file(path);
    const int ident = file.read("ident", decode_ident, static_cast<int>(position));
    if (const auto earlier = m_position_of_ident.find(ident); earlier != m_position_of_ident.end()) {
        file.fail("ident", String::format("\"%s\" had the ident %d already: give each frame its own",
                                          m_files[earlier->second], ident));
    }

    const IFrame::pointer frame = read_frame(file, ident);
    m_position_of_ident[ident] = position;
    for (const std::string& member : file.unread()) {
        if (m_unknown_members.insert(member).second) {
            log->warn("ignoring \"{}\" in \"{}\" and in later files: it is no part of a frame", member, path);
        }
    }
    log->debug("read {}: {}", path, Log::lazy(Aux::taginfo, frame));
    return frame;
}

} // namespace Ostrel::Host
