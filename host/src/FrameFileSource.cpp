/*
 * Reads one frame from each listed .npz file, a zip archive of NumPy arrays, and gives a null
 * frame once the list is used up. FrameFile finds and opens the members and notes which were read,
 * the decode functions check and convert one array each, and read_frame joins the results and,
 * where an anode is configured, checks that the frame fits it. Between calls the source keeps its
 * position in the list, the idents seen so far and the unknown members it has warned about;
 * configure resets all three.
 */
#include "OstrelHost/FrameFileSource.h"

#include "OstrelAux/FrameTools.h"
#include "OstrelAux/SimpleFrame.h"
#include "OstrelAux/SimpleTrace.h"
#include "OstrelHost/NpyReader.h"
#include "OstrelHost/ZipReader.h"
#include "OstrelUtil/NamedFactory.h"

#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <filesystem>
#include <functional>
#include <memory>
#include <numeric>
#include <variant>

OSTREL_FACTORY(FrameFileSource, Ostrel::Host::FrameFileSource, Ostrel::INamed, Ostrel::IFrameSource,
               Ostrel::IConfigurable)

namespace Ostrel::Host {

namespace {

/// The arrays of an .npz file, by the names that NumPy gives them: without ".npy". All are read from the file
/// that had the name when it was opened. `member_read` is called with the name of each, once it is read.
class FrameFile {
public:
    // The directory is read in the body, not in the initializers, because an error there is worded
    // by problem(), which needs the open file.
    FrameFile(const std::string& path, std::function<void(const std::string&)> member_read)
        : m_path(path), m_file(open_file(path)), m_member_read(std::move(member_read))
    {
        try {
            m_members = read_zip_directory(*m_file);
        } catch (const std::exception& error) {
            raise<ValueError>("frame file \"%s\": %s", String::printable(path), problem(error));
        }
    }

    bool has(const std::string& name) const { return m_members.contains(name + suffix); }

    /// What follows `prefix` in the names that begin with it.
    std::set<std::string> names_under(const std::string& prefix) const
    {
        std::set<std::string> names;
        for (const auto& [member, entry] : m_members) {
            // The member "mask/bad.npy" gives "bad" for the prefix "mask/". The prefixes in use
            // end in a slash and the suffix starts with a dot, so the two can't overlap in a short
            // name and the length can't fall below zero.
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
        // Stands outside the try block, so that the message, which names the file and the member
        // already, isn't wrapped a second time.
        if (!has(name)) {
            fail(name, "it is missing");
        }
        // Noted before decoding, under the full member name, which is the form that unread()
        // compares.
        m_read.insert(name + suffix);
        try {
            NpyReader array(*m_file, m_members.at(name + suffix));
            auto decoded = decode(array);
            // Called after decoding has succeeded. It is still inside the try block, so an
            // exception from the callback gains the names of the file and member too.
            m_member_read(name);
            return decoded;
        } catch (const std::exception& error) {
            fail(name, problem(error));
        }
    }

    template <typename Decode, typename T>
    T read(const std::string& name, Decode decode, T if_missing)
    {
        // Only an absent member gives the fallback. One that is present but malformed is still an
        // error.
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
        raise<ValueError>("frame file \"%s\", member \"%s\": %s", String::printable(m_path),
                          String::printable(name), problem);
    }

private:
    static inline const std::string suffix = ".npy";

    // Has its own error handling, as it runs while m_file is being initialized, when problem()
    // can't ask the file yet.
    static std::unique_ptr<InputFile> open_file(const std::string& path)
    {
        try {
            return std::make_unique<InputFile>(path);
        } catch (const std::exception& error) {
            raise<ValueError>("frame file \"%s\": %s", String::printable(path), errstr(error));
        }
    }

    /// What looks like damage may be another program writing to the file in place.
    std::string problem(const std::exception& error) const
    {
        if (m_file->changed()) {
            return "the file changed while it was read, or it is damaged (" + errstr(error) +
                   "): read it once nothing writes to it";
        }
        return errstr(error);
    }

    std::string m_path;
    std::unique_ptr<InputFile> m_file;
    std::function<void(const std::string&)> m_member_read;
    ZipDirectory m_members;
    std::set<std::string> m_read;
};

/// The tags that imaging reads.
constexpr const char* charge_tag = "gauss";
constexpr const char* wiener_tag = "wiener";

void check_shape(const NpyReader& array, bool fits, const std::string& expected)
{
    if (!fits) {
        raise<ValueError>("it has the shape %s: it must be %s", npyhdr::shape_text(array.shape()), expected);
    }
}

int decode_ident(NpyReader& array)
{
    // A NumPy scalar has no dimensions, hence an empty shape and exactly one element, which makes
    // front() valid. A list of one number has the shape (1,) and is refused.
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
    // The size is tested first, so that shape[0] and shape[1] are read only where they exist. The
    // number of ticks is bounded because ticks are counted in ints.
    check_shape(array, shape.size() == 2 && shape[0] == channels.size() && shape[1] <= INT_MAX,
                String::format("(%d, ticks), with a row for each of the tag's channels", channels.size()));
    ITrace::vector traces;
    for (ITrace::ChargeSequence& samples : array.rows()) {
        // The number of traces made so far is the index of the current row, so row i gets the i-th
        // channel of the tag. The shape check above keeps the index within the list. Each trace
        // starts at tick 0.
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

/// 0 is allowed: the slicers then take their plane's default threshold.
IFrame::trace_summary_t decode_noise(NpyReader& array, size_t ntraces)
{
    IFrame::trace_summary_t noise = decode_summary(array, ntraces);
    if (const auto negative = std::ranges::find_if(noise, [](double value) { return value < 0; });
        negative != noise.end()) {
        raise<ValueError>("entry %d is %g: give each trace's noise, 0 or more", negative - noise.begin(),
                          *negative);
    }
    return noise;
}

/// With `traced`, the channels that have traces, a row must be for one of them.
Waveform::ChannelRangeMap decode_mask(NpyReader& array, const std::set<int>* traced)
{
    constexpr size_t ncolumns = 3;
    const npyhdr::shape_t& shape = array.shape();
    // An empty list in NumPy has the shape (0,) rather than (0, 3). Both are taken as a mask
    // without rows, and the loop below then reads no cell.
    const bool is_empty_list = shape == npyhdr::shape_t{0};
    check_shape(array, is_empty_list || (shape.size() == 2 && shape[1] == ncolumns),
                "rows of (channel, first tick, end tick)");

    const std::vector<int> cells = array.integers();
    Waveform::ChannelRangeMap mask;
    // The cells lie row after row, three to each: row 2 has its channel in cell 6 and its ticks in
    // cells 7 and 8.
    for (size_t row = 0; row < shape[0]; ++row) {
        const int channel = cells[ncolumns * row];
        const Waveform::TickRange range(cells[ncolumns * row + 1], cells[ncolumns * row + 2]);
        // Equal ticks pass, as a range that covers nothing.
        if (range.second < range.first) {
            raise<ValueError>("row %d ends at tick %d, before its first tick %d", row, range.second,
                              range.first);
        }
        // Tested before the look-up below, so that a negative channel gets the more fitting
        // message. Without an anode `traced` is null, and a row may name any channel.
        if (traced && channel < 0) {
            raise<ValueError>("row %d is for channel %d: channels are 0 or more", row, channel);
        }
        if (traced && !traced->contains(channel)) {
            raise<ValueError>("row %d is for channel %d, which has no trace: give each row the channel of a "
                              "trace",
                              row, channel);
        }
        // Several rows may name one channel; their ranges are kept in the order of the rows, and
        // are not merged here.
        mask[channel].push_back(range);
    }
    return mask;
}

Waveform::ChannelMaskMap read_masks(FrameFile& file, const std::set<int>* traced)
{
    Waveform::ChannelMaskMap masks;
    for (const std::string& name : file.names_under("mask/")) {
        masks[name] = file.read("mask/" + name, [&](NpyReader& array) { return decode_mask(array, traced); });
    }
    return masks;
}

/// Those of channels and summaries too, so that traces missing beside them are noticed.
std::set<std::string> trace_tags(const FrameFile& file)
{
    // A tag found only under "channels/" or "summary/" is kept, and read_tag then fails because
    // the other arrays are absent. The set is sorted, which also fixes the order in which the
    // tags' traces enter the frame.
    std::set<std::string> tags = file.names_under("traces/");
    tags.merge(file.names_under("channels/"));
    tags.merge(file.names_under("summary/"));
    return tags;
}

// `indices` are positions in the frame's list of all traces, not within the tag. `summary` stays
// empty where the file has none for the tag.
struct TaggedTraces {
    IFrame::trace_list_t indices;
    IFrame::trace_summary_t summary;
};

/// Appends the tag's traces to `traces`.
TaggedTraces read_tag(FrameFile& file, const std::string& tag, ITrace::vector& traces)
{
    // The channels must be read first: decoding the traces needs them, to check the number of rows
    // and to label each one.
    const std::vector<int> channels = file.read("channels/" + tag, decode_channels);
    const ITrace::vector added =
        file.read("traces/" + tag, [&](NpyReader& array) { return decode_traces(array, channels); });

    TaggedTraces tagged{IFrame::trace_list_t(added.size()), {}};
    // Numbered from the present length of `traces`, so this must come before the insertion below.
    // With 100 traces already there, a tag of three gets 100, 101 and 102.
    std::iota(tagged.indices.begin(), tagged.indices.end(), traces.size());
    if (file.has("summary/" + tag)) {
        // The summary of this one tag is the channels' noise, so its entries may not be negative;
        // those of other tags may be any number.
        tagged.summary = file.read("summary/" + tag, [&](NpyReader& array) {
            return tag == wiener_tag ? decode_noise(array, added.size())
                                     : decode_summary(array, added.size());
        });
    }
    traces.insert(traces.end(), added.begin(), added.end());
    return tagged;
}

/// The anode that a frame must fit; without `plane`, frames are read as they are.
struct Anode {
    // Null where no anode is configured. Both members are borrowed from the source and are valid
    // for the length of one read.
    const IAnodePlane* plane;
    const std::string& tn;
};

/// Of the traces at `indices`, in ascending order.
std::vector<int> sorted_channels(const ITrace::vector& traces, const IFrame::trace_list_t& indices)
{
    std::vector<int> channels;
    for (const size_t index : indices) {
        channels.push_back(traces[index]->channel());
    }
    std::ranges::sort(channels);
    return channels;
}

/// A second trace of a channel would count its charge twice.
void check_each_channel_once(const FrameFile& file, const std::string& tag, const std::vector<int>& channels)
{
    // Compares neighbours only, so it finds a repeated channel just because the list is sorted.
    if (const auto twice = std::ranges::adjacent_find(channels); twice != channels.end()) {
        file.fail("channels/" + tag,
                  String::format("it lists channel %d twice: give each channel one trace", *twice));
    }
}

void check_covers_anode(const FrameFile& file, const std::string& tag, const std::vector<int>& channels,
                        const Anode& anode)
{
    std::vector<int> missing;
    // Both lists must be in ascending order for this. It finds what the anode has and the tag
    // lacks, not the reverse: for an anode with channels 0 to 3 and traces for 0, 1, 3 and 9, it
    // reports 2 and lets 9 pass.
    std::ranges::set_difference(anode.plane->channel_idents(), channels, std::back_inserter(missing));
    if (!missing.empty()) {
        file.fail("channels/" + tag,
                  String::format("it has no trace for channel %d of \"%s\": give every channel of the anode "
                                 "one, numbered as in its planes",
                                 missing.front(), String::printable(anode.tn)));
    }
}

size_t nticks(const ITrace::vector& traces, const TaggedTraces& tagged)
{
    // One trace speaks for its tag, because all of the tag's traces are rows of one array and so
    // have the same length.
    return tagged.indices.empty() ? 0 : traces[tagged.indices.front()]->charge().size();
}

/// Imaging takes the traces of the two tags in pairs.
void check_wiener_pairs(const FrameFile& file, const ITrace::vector& traces, const TaggedTraces& charge,
                        const TaggedTraces& wiener)
{
    const auto channel = [&](const TaggedTraces& tagged, size_t position) {
        return traces[tagged.indices[position]]->channel();
    };
    // The common part is compared before the counts, so that the message can point at the first
    // trace that differs. With charge channels 1, 2, 3 and Wiener channels 1, 3, it names position
    // 1, where 3 stands against 2.
    const size_t npairs = std::min(charge.indices.size(), wiener.indices.size());
    for (size_t position = 0; position < npairs; ++position) {
        if (channel(wiener, position) != channel(charge, position)) {
            file.fail(String::format("channels/%s", wiener_tag),
                      String::format("trace %d is for channel %d, and that of \"%s\" for %d: give both tags "
                                     "the same channels in the same order",
                                     position, channel(wiener, position), charge_tag,
                                     channel(charge, position)));
        }
    }
    if (wiener.indices.size() != charge.indices.size()) {
        file.fail(String::format("channels/%s", wiener_tag),
                  String::format("it has %d traces, and \"%s\" %d: give both tags the same channels",
                                 wiener.indices.size(), charge_tag, charge.indices.size()));
    }
    const size_t charge_ticks = nticks(traces, charge);
    const size_t wiener_ticks = nticks(traces, wiener);
    if (wiener_ticks != charge_ticks) {
        file.fail(String::format("traces/%s", wiener_tag),
                  String::format("its traces have %d ticks, and those of \"%s\" %d: give both the same",
                                 wiener_ticks, charge_tag, charge_ticks));
    }
}

// The steps build on each other. Both tags must be present before they are looked up with at(),
// and each is checked for itself before the two are compared. The Wiener traces need no test for
// zero ticks of their own, since they must have as many as the charge traces.
void check_fits_anode(const FrameFile& file, const ITrace::vector& traces,
                      const std::map<std::string, TaggedTraces>& tags, const Anode& anode)
{
    for (const std::string tag : {charge_tag, wiener_tag}) {
        if (!tags.contains(tag)) {
            file.fail("traces/" + tag, String::format("it is missing: imaging needs the traces of \"%s\" and "
                                                      "of \"%s\"",
                                                      charge_tag, wiener_tag));
        }
    }
    if (!file.has(String::format("summary/%s", wiener_tag))) {
        file.fail(String::format("summary/%s", wiener_tag),
                  "it is missing: imaging takes each channel's noise from it");
    }
    for (const std::string tag : {charge_tag, wiener_tag}) {
        const std::vector<int> channels = sorted_channels(traces, tags.at(tag).indices);
        check_each_channel_once(file, tag, channels);
        check_covers_anode(file, tag, channels, anode);
    }
    const TaggedTraces& charge = tags.at(charge_tag);
    if (nticks(traces, charge) == 0) {
        file.fail(String::format("traces/%s", charge_tag), "it has no ticks: give it the frame's samples");
    }
    check_wiener_pairs(file, traces, charge, tags.at(wiener_tag));
}

/// Components count the frame's times in ints of the usual tick.
void check_tick_counts(const FrameFile& file, double tick, const ITrace::vector& traces,
                       const std::map<std::string, TaggedTraces>& tags)
{
    size_t longest_tag = 0;
    for (const auto& [tag, tagged] : tags) {
        longest_tag = std::max(longest_tag, nticks(traces, tagged));
    }
    // The longest time that an int can count in steps of the default tick. A frame whose tick is
    // twice the default may thus have at most 1073741823 ticks, half of INT_MAX. The arithmetic is
    // in doubles, so it can't overflow itself.
    const double longest = INT_MAX * Aux::default_tick;
    // A frame without samples passes with whatever tick it has. The first condition also keeps the
    // division in the message from being by zero.
    if (longest_tag > 0 && tick * static_cast<double>(longest_tag) > longest) {
        file.fail("tick",
                  String::format("it is %g ns, too long for the frame's %d ticks to be counted in ints "
                                 "of %g ns: give the tick in ns, at most %g",
                                 tick, longest_tag, Aux::default_tick, longest / longest_tag));
    }
}

IFrame::pointer read_frame(FrameFile& file, int ident, const Anode& anode)
{
    const double time = file.read("time", decode_time, 0.0);
    const double tick = file.read("tick", decode_tick, Aux::default_tick);

    ITrace::vector traces;
    std::map<std::string, TaggedTraces> tags;
    for (const std::string& tag : trace_tags(file)) {
        tags[tag] = read_tag(file, tag, traces);
    }
    std::set<int> traced;
    // The set is filled only where an anode is given; otherwise null is passed to read_masks
    // below, which turns the channel checks off.
    if (anode.plane) {
        for (const ITrace::pointer& trace : traces) {
            traced.insert(trace->channel());
        }
    }
    check_tick_counts(file, tick, traces, tags);
    // Follows the traces, because the rows are checked against their channels. It is also the last
    // read, so what unread() lists after it is no part of a frame.
    Waveform::ChannelMaskMap masks = read_masks(file, anode.plane ? &traced : nullptr);
    // A frame may be empty, but a file with other arrays in place of traces was not meant as one.
    if (const auto others = file.unread(); tags.empty() && !others.empty()) {
        file.fail("traces/TAG",
                  "there is none, and \"" + String::printable(others.front()) + "\" is no part of a frame");
    }
    // A frame without traces can pass only where there is no anode, since this check demands both
    // tags.
    if (anode.plane) {
        check_fits_anode(file, traces, tags, anode);
    }

    // The tags' indices point into this list of traces, so its order must stay as read_tag left
    // it. The checks above come first because the traces are moved away here.
    auto frame = std::make_shared<Aux::SimpleFrame>(ident, time, std::move(traces), tick, std::move(masks));
    for (auto& [tag, tagged] : tags) {
        frame->tag_traces(tag, std::move(tagged.indices), std::move(tagged.summary));
    }
    return frame;
}

/// Where the file exists, its device and inode, which its links share; else what its name comes to.
std::variant<std::pair<dev_t, ino_t>, std::filesystem::path> file_identity(const std::string& name)
{
    struct stat status {};
    // stat follows symbolic links, so a link and its target give the same pair. For a name that
    // doesn't exist yet the path is compared instead, tidied up so that "a.npz" and "./a.npz"
    // count as one.
    if (stat(name.c_str(), &status) == 0) {
        return std::pair(status.st_dev, status.st_ino);
    }
    std::error_code unresolved;
    const std::filesystem::path resolved =
        std::filesystem::weakly_canonical(std::filesystem::absolute(name, unresolved), unresolved);
    return unresolved ? std::filesystem::path(name) : resolved;
}

/// Without an ident, a file listed twice would be imaged twice, and its charge counted twice.
void check_each_once(const std::vector<std::string>& files)
{
    std::map<std::variant<std::pair<dev_t, ino_t>, std::filesystem::path>, size_t> position_of_file;
    for (size_t position = 0; position < files.size(); ++position) {
        // try_emplace leaves an existing entry alone, so `earlier` holds the first position of the
        // file. For a.npz, b.npz and ./a.npz the message names entries 0 and 2.
        const auto [earlier, is_new] = position_of_file.try_emplace(file_identity(files[position]), position);
        if (!is_new) {
            raise<ValueError>("\"files\" names one file twice, \"%s\" (entry %d) and \"%s\" (entry %d): "
                              "list each file once",
                              String::printable(files[earlier->second]), earlier->second,
                              String::printable(files[position]), position);
        }
    }
}

} // namespace

FrameFileSource::FrameFileSource() : Aux::Logger("FrameFileSource", "io") {}

Configuration FrameFileSource::default_configuration() const
{
    Configuration cfg;
    cfg["files"] = json_array(m_files);
    cfg["anode"] = m_anode_tn;
    return cfg;
}

void FrameFileSource::configure(const Configuration& cfg)
{
    const Configuration& files = branch(cfg, "files");
    // A null keeps the present list. A bare string is refused rather than taken as a list of one.
    if (files.isArray()) {
        m_files = convert<std::vector<std::string>>(files);
    } else if (!files.isNull()) {
        raise<ValueError>("\"files\" must be a list of names, such as [\"frame.npz\"]");
    }
    check_each_once(m_files);
    m_anode_tn = get(cfg, "anode", m_anode_tn);
    // Without a name there is no anode, and frames are then read without the checks against it.
    m_anode = m_anode_tn.empty() ? nullptr : Factory::lookup_tn<IAnodePlane>(m_anode_tn);
    // A new configuration starts again at the first file, and idents seen under the former one no
    // longer count as taken.
    m_next_position = 0;
    m_position_of_ident.clear();
    m_unknown_members.clear();
}

// Returns true on each call. The null frame that marks the end is an output like any other, and
// further calls give it again.
bool FrameFileSource::operator()(IFrame::pointer& out)
{
    out = nullptr;
    if (m_next_position < m_files.size()) {
        // The position moves on before the file is read, so a call after a failure would go on to
        // the next file.
        out = read(m_next_position++);
    }
    return true;
}

IFrame::pointer FrameFileSource::read(size_t position)
{
    const std::string& path = m_files[position];
    FrameFile file(path, [this](const std::string& member) { member_read(member); });
    // A file without an ident takes its position in the list, so the third gets 2. That may clash
    // with an ident stored in another file: if the first has ident 1 and the second none, the
    // second is refused.
    const int ident = file.read("ident", decode_ident, static_cast<int>(position));
    if (const auto earlier = m_position_of_ident.find(ident); earlier != m_position_of_ident.end()) {
        file.fail("ident", String::format("\"%s\" had the ident %d already: give each frame its own",
                                          String::printable(m_files[earlier->second]), ident));
    }

    const IFrame::pointer frame = read_frame(file, ident, {m_anode.get(), m_anode_tn});
    // Recorded once the frame has been read and checked, so a file that failed doesn't reserve its
    // ident.
    m_position_of_ident[ident] = position;
    for (const std::string& member : file.unread()) {
        // insert reports whether the name is new, so each unknown member is warned about once,
        // however many files contain it.
        if (m_unknown_members.insert(member).second) {
            log->warn("ignoring \"{}\" in \"{}\" and in later files: it is no part of a frame",
                      String::printable(member), String::printable(path));
        }
    }
    log->debug("read {}: {}", String::printable(path), Log::lazy(Aux::taginfo, frame));
    return frame;
}

} // namespace Ostrel::Host
