/*
 * Builds a detector's anode from its configuration: faces of three wire planes each, with their
 * wires, channels and ray grids. The configuration is first read into plain layout structs, which
 * is where the sizes, angles and counts are checked, and the objects are then built from those. A
 * Readout shared by all faces holds the channels, made before any plane, and each plane attaches
 * its wires to them as it is built. AnodePlane replaces its own state after all of this has
 * succeeded, so a refused configuration leaves the former anode in place.
 */
#include "OstrelHost/AnodePlane.h"

#include "OstrelUtil/NamedFactory.h"

#include <json/writer.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <map>
#include <numbers>
#include <set>

OSTREL_FACTORY(AnodePlane, Ostrel::Host::AnodePlane, Ostrel::IAnodePlane, Ostrel::IConfigurable)

namespace Ostrel::Host {

namespace {

constexpr int nplanes_per_face = 3;

// The angle turns the wires in the y-z plane, starting from the y axis. At 0 the wires run along y
// and the pitch along z; at pi/2 the wires run along z and the pitch along -y. Both directions are
// unit vectors at right angles to each other, so lengths along them need no scaling.
struct PlaneLayout {
    double angle;
    double pitch;
    /// By wire.
    std::vector<int> channels;

    // The list has one entry for each wire, even where wires share a channel, so its length is the
    // number of wires.
    int nwires() const { return static_cast<int>(channels.size()); }
    Vector wire_dir() const { return {0, std::cos(angle), std::sin(angle)}; }
    Vector pitch_dir() const { return {0, -std::sin(angle), std::cos(angle)}; }
};

struct FaceLayout {
    int ident;
    /// Opposite corners of the active area, at the x of the wires.
    Point low;
    Point high;
    // May lie on either side of the wires, but not at their x. The side sets the direction of the
    // first axis in WirePlane's Pimpos.
    double cathode_x;
    std::vector<PlaneLayout> planes;

    Point center() const { return (low + high) / 2; }

    /// The point of a plane that lies `position` pitches beyond its ray 0, straight across from the centre.
    Point across(const PlaneLayout& plane, double position) const
    {
        // With 10 wires of pitch 3, position 0 lies 15 below the centre along the pitch direction,
        // position 5 at the centre and position 10 at 15 above it. The rays thus bound the wires'
        // strips, and wire 0 sits at position 0.5, which is 13.5 below the centre. Dividing by 2.0
        // keeps the half pitch of an odd number of wires.
        return center() + plane.pitch_dir() * ((position - plane.nwires() / 2.0) * plane.pitch);
    }
};

/// What the numbers of a key, or those of its list, must be. The getters would take a truth value for 1 and
/// cut a fraction, which in a detector's layout is surely a slip. A channel is a whole number that fits an
/// int.
enum class Numbers { unchecked, real, whole, channel };

// `kind` goes to check_keys, and `numbers` to the stricter test of check_numbers.
struct KeyRule {
    Json::ValueType kind;
    Numbers numbers;
};

using KeyRules = std::map<std::string, KeyRule>;

std::string json_text(const Configuration& value)
{
    Json::StreamWriterBuilder builder;
    // Without indentation JsonCpp writes the value on one line, as an error message needs.
    builder["indentation"] = "";
    return Json::writeString(builder, value);
}

void check_number(const Configuration& value, Numbers numbers, const std::string& what)
{
    const bool whole = numbers != Numbers::real;
    // JsonCpp doesn't count a truth value or a null as numeric, so both are refused. It does count
    // 3.0 as integral, so a whole number may be written with a point, while 3.5 fails.
    if (!value.isNumeric() || (whole && !value.isIntegral())) {
        raise<ValueError>("%s is %s: it must be %s", what, json_text(value),
                          whole ? "a whole number" : "a number");
    }
    // A number such as 2147483648 is whole and passes the test above, but doesn't fit an int.
    if (numbers == Numbers::channel && !value.isInt()) {
        raise<ValueError>("%s is %s: give a channel from %d to %d", what, json_text(value), INT_MIN, INT_MAX);
    }
}

void check_numbers(const Configuration& cfg, const KeyRules& rules, const std::string& where)
{
    for (const auto& [key, rule] : rules) {
        if (rule.numbers == Numbers::unchecked) {
            continue;
        }
        // Reading a key from a const value gives null where the key is absent. A null is passed
        // over here, and it is left to the reading code to demand the keys that it needs. A null
        // within a list is still refused.
        const Configuration& value = cfg[key];
        for (Json::ArrayIndex index = 0; value.isArray() && index < value.size(); ++index) {
            check_number(value[index], rule.numbers,
                         String::format("entry %d of \"%s\" of %s", index, key, where));
        }
        if (!value.isNull() && !value.isArray()) {
            check_number(value, rule.numbers, String::format("\"%s\" of %s", key, where));
        }
    }
}

/// Refuses unknown keys and values of the wrong kind, then numbers that break their rule.
void check_rules(const Configuration& cfg, const KeyRules& rules, const std::string& where)
{
    KeyKinds kinds;
    for (const auto& [key, rule] : rules) {
        kinds.emplace(key, rule.kind);
    }
    check_keys(cfg, kinds, where);
    check_numbers(cfg, rules, where);
}

// Names the face by its position in the list, since its ident has not been checked yet. The
// "planes" are unchecked in the face's own rules because their entries are objects, which the loop
// below tests by rules of their own. An absent "planes" gives no turn of that loop; read_face
// refuses it by its count.
void check_face(const Configuration& face, const std::string& where)
{
    constexpr Json::ValueType number = Json::realValue, list = Json::arrayValue;
    const KeyRules face_rules = {
        {"ident", {number, Numbers::whole}},    {"anode_x", {number, Numbers::real}},
        {"cathode_x", {number, Numbers::real}}, {"y", {list, Numbers::real}},
        {"z", {list, Numbers::real}},           {"planes", {list, Numbers::unchecked}}};
    const KeyRules plane_rules = {{"angle", {number, Numbers::real}},
                                  {"pitch", {number, Numbers::real}},
                                  {"nwires", {number, Numbers::whole}},
                                  {"first_channel", {number, Numbers::channel}},
                                  {"channels", {list, Numbers::channel}}};
    check_rules(face, face_rules, where);
    for (int position = 0; const Configuration& plane : face["planes"]) {
        check_rules(plane, plane_rules, String::format("plane %d of %s", position++, where));
    }
}

// Treats a key set to null like one that is absent, so that a value without a sensible default
// can't slip through as zero.
template <typename T>
T required(const Configuration& cfg, const std::string& key, const std::string& where)
{
    if (branch(cfg, key).isNull()) {
        raise<ValueError>("%s lacks the key \"%s\"", where, key);
    }
    return get<T>(cfg, key);
}

// Gives one channel per wire, in the order of the wires, from either form of the configuration: 3
// wires with "first_channel" 100 get 100, 101 and 102. A "channels" list may name a channel more
// than once, which joins several wires to it.
std::vector<int> read_channels(const Configuration& cfg, const std::string& where)
{
    const int nwires = required<int>(cfg, "nwires", where);
    if (nwires < 1) {
        raise<ValueError>("%s has %d wires: \"nwires\" must be 1 or more", where, nwires);
    }
    if (cfg.isMember("channels") && cfg.isMember("first_channel")) {
        raise<ValueError>("%s gives both \"first_channel\" and \"channels\": give one of them, not both",
                          where);
    }
    if (!cfg.isMember("channels") && !cfg.isMember("first_channel")) {
        raise<ValueError>("%s needs \"first_channel\" or \"channels\"", where);
    }
    if (cfg.isMember("channels")) {
        auto channels = get<std::vector<int>>(cfg, "channels");
        if (std::ssize(channels) != nwires) {
            raise<ValueError>("%s lists %d \"channels\": give one for each of its %d wires", where,
                              channels.size(), nwires);
        }
        return channels;
    }
    const int first = get<int>(cfg, "first_channel");
    // Summed in 64 bits, since an int would overflow before it could be compared. From 2147483640,
    // 8 wires end at 2147483647 and pass; a ninth would go beyond.
    if (const int64_t last = int64_t{first} + nwires - 1; last > INT_MAX) {
        raise<ValueError>("%s has the channels %d to %d, beyond the largest, %d: lower \"first_channel\"",
                          where, first, last, INT_MAX);
    }
    // Not by std::iota, which steps one past the last channel, beyond INT_MAX where that is the last.
    std::vector<int> channels(nwires);
    for (int index = 0; index < nwires; ++index) {
        channels[index] = first + index;
    }
    return channels;
}

PlaneLayout read_plane(const Configuration& cfg, const std::string& where)
{
    const double pitch = required<double>(cfg, "pitch", where);
    // Written as a negated comparison so that a NaN, which compares false with everything, is
    // refused too. The angle below is tested in the same way.
    if (!(pitch > 0)) {
        raise<ValueError>("%s has the \"pitch\" %g: it must be above 0", where, pitch);
    }
    const double angle = required<double>(cfg, "angle", where);
    if (!(std::abs(angle) <= std::numbers::pi)) {
        raise<ValueError>("%s has the \"angle\" %g: give it in radians, from -pi to pi (%.6f to %.6f)", where,
                          angle, -std::numbers::pi, std::numbers::pi);
    }
    return {angle, pitch, read_channels(cfg, where)};
}

std::vector<double> read_extent(const Configuration& cfg, const std::string& key, const std::string& where)
{
    auto extent = required<std::vector<double>>(cfg, key, where);
    // Equal ends are refused as well: ray_layers takes the difference as the pitch of a layer,
    // which must not be zero.
    if (extent.size() != 2 || !(extent[0] < extent[1])) {
        raise<ValueError>("\"%s\" of %s must be two numbers, the smaller first", key, where);
    }
    return extent;
}

FaceLayout read_face(const Configuration& cfg, int position)
{
    // A face without an ident takes its position. That can clash with an ident given elsewhere:
    // where the first face has ident 1 and the second has none, both come to 1, and read_faces
    // refuses them.
    const int ident = get(cfg, "ident", position);
    const std::string where = String::format("face %d", ident);
    const double anode_x = required<double>(cfg, "anode_x", where);
    const auto y = read_extent(cfg, "y", where);
    const auto z = read_extent(cfg, "z", where);
    // Both corners take the x of the wires, so the area is flat in x; the drift volume up to the
    // cathode is added by AnodeFace.
    FaceLayout face{
        ident, {anode_x, y[0], z[0]}, {anode_x, y[1], z[1]}, required<double>(cfg, "cathode_x", where), {}};
    if (face.cathode_x == anode_x) {
        raise<ValueError>("%s has no drift volume: \"cathode_x\" must differ from \"anode_x\"", where);
    }
    for (const Configuration& plane : branch(cfg, "planes")) {
        face.planes.push_back(read_plane(plane, String::format("plane %d of %s", face.planes.size(), where)));
    }
    // The count must be exact, because a plane's position in the list decides its layer in
    // AnodeFace.
    if (face.planes.size() != nplanes_per_face) {
        raise<ValueError>("%s has %d \"planes\": give three, in the order u, v, w", where,
                          face.planes.size());
    }
    return face;
}

std::vector<FaceLayout> read_faces(const Configuration& cfg)
{
    std::vector<FaceLayout> faces;
    for (const Configuration& entry : branch(cfg, "faces")) {
        FaceLayout face = read_face(entry, static_cast<int>(faces.size()));
        // AnodePlane::face looks faces up by ident and returns the first match, so a second face
        // with the same ident could not be reached.
        if (std::ranges::count(faces, face.ident, &FaceLayout::ident) > 0) {
            raise<ValueError>("two faces have the \"ident\" %d", face.ident);
        }
        faces.push_back(std::move(face));
    }
    if (faces.empty() || faces.size() > WirePlaneId::max_faces) {
        raise<ValueError>("\"faces\" lists %d faces: give 1 to %d", faces.size(), WirePlaneId::max_faces);
    }
    return faces;
}

/// The middle of the part of a wire that lies in the active area, or `through` if the wire misses it.
Point wire_center(const FaceLayout& face, const Point& through, const Vector& direction)
{
    // Clips the wire to the area as an interval of distance along it, each axis narrowing the
    // interval in turn. Take y from 0 to 8, z from 0 to 20, a wire through (4, 18.2) and the
    // direction (0.8, 0.6): y allows -5 to 5 and z about -30.3 to 3, so the wire enters at -5 and
    // leaves at 3. The middle, -1, is the point (3.2, 17.6).
    double enters = -HUGE_VAL;
    double leaves = HUGE_VAL;
    for (const size_t axis : {1, 2}) {
        // A wire parallel to an axis's limits never crosses them, and the division would be by
        // zero. The direction is a unit vector in y and z, so at least one axis does set finite
        // limits.
        if (direction[axis] != 0) {
            const double at_low = (face.low[axis] - through[axis]) / direction[axis];
            const double at_high = (face.high[axis] - through[axis]) / direction[axis];
            enters = std::max(enters, std::min(at_low, at_high));
            leaves = std::min(leaves, std::max(at_low, at_high));
        }
    }
    return enters <= leaves ? through + direction * ((enters + leaves) / 2) : through;
}

// `ident` counts over the whole anode, `index` within the plane. The wire keeps its channel's
// number, not a pointer, since channels own their wires and pointers both ways would keep both
// alive for good.
class Wire : public IWire {
public:
    Wire(int ident, WirePlaneId planeid, int index, int channel, const Point& center)
        : m_ident(ident), m_planeid(planeid), m_index(index), m_channel(channel), m_center(center)
    {
    }

    int ident() const override { return m_ident; }
    WirePlaneId planeid() const override { return m_planeid; }
    int index() const override { return m_index; }
    int channel() const override { return m_channel; }
    Point center() const override { return m_center; }

private:
    int m_ident;
    WirePlaneId m_planeid;
    int m_index;
    int m_channel;
    Point m_center;
};

// Is created without wires and gains them through attach. Its plane is that of the first wire
// attached; later wires may belong to another face, but must be of the same layer.
class Channel : public IChannel {
public:
    Channel(int ident, int index) : m_ident(ident), m_index(index) {}

    void attach(IWire::pointer wire)
    {
        if (m_wires.empty()) {
            m_planeid = wire->planeid();
        } else if (wire->planeid().layer() != m_planeid.layer()) {
            raise<ValueError>("channel %d reads wires of both %s and %s planes: give each its own channels",
                              m_ident, m_planeid.layer(), wire->planeid().layer());
        }
        m_wires.push_back(std::move(wire));
    }

    int ident() const override { return m_ident; }
    int index() const override { return m_index; }
    const IWire::vector& wires() const override { return m_wires; }
    WirePlaneId planeid() const override { return m_planeid; }

private:
    int m_ident;
    int m_index;
    WirePlaneId m_planeid;
    IWire::vector m_wires;
};

/// The anode's channels, which gain their wires as the planes are strung.
struct Readout {
    explicit Readout(const std::vector<FaceLayout>& faces)
    {
        for (const FaceLayout& face : faces) {
            for (const PlaneLayout& plane : face.planes) {
                for (const int ident : plane.channels) {
                    // Only makes the entry, with a null pointer. The map drops repeated channels
                    // and sorts them, so that the indices can be given out afterwards in ascending
                    // order: channels 7, 3, 7 become 3 with index 0 and 7 with index 1.
                    channels[ident];
                }
            }
        }
        for (int index = 0; auto& [ident, channel] : channels) {
            channel = std::make_shared<Channel>(ident, index++);
        }
    }

    std::map<int, std::shared_ptr<Channel>> channels;
    // The ident of the next wire. It runs on from plane to plane and face to face, so wire idents
    // depend on the order in which these are built.
    int nwires = 0;
};

class WirePlane : public IWirePlane {
public:
    // `readout` must come from the same layouts, so that each channel of the plane is found in it.
    // The first axis points from the wires towards the cathode, and the origin is ray 0, half a
    // pitch before the first wire.
    WirePlane(const FaceLayout& face, const PlaneLayout& plane, WirePlaneId planeid, Readout& readout)
        : m_planeid(planeid), m_pimpos(plane.nwires(), plane.pitch, face.across(plane, 0),
                                       {Vector(face.cathode_x > face.low.x() ? 1 : -1, 0, 0),
                                        plane.wire_dir(), plane.pitch_dir()})
    {
        // Wires may share a channel, but m_channels should hold it once, at the place of its first
        // wire. Channels 5, 6, 5 give three wires and the list 5, 6.
        std::set<int> listed;
        for (int index = 0; index < plane.nwires(); ++index) {
            const auto& channel = readout.channels.at(plane.channels[index]);
            const Point center = wire_center(face, face.across(plane, index + 0.5), plane.wire_dir());
            m_wires.push_back(
                std::make_shared<Wire>(readout.nwires++, planeid, index, channel->ident(), center));
            channel->attach(m_wires.back());
            if (listed.insert(channel->ident()).second) {
                m_channels.push_back(channel);
            }
        }
    }

    const Pimpos& pimpos() const override { return m_pimpos; }
    const IWire::vector& wires() const override { return m_wires; }
    const IChannel::vector& channels() const override { return m_channels; }
    WirePlaneId planeid() const override { return m_planeid; }

private:
    WirePlaneId m_planeid;
    Pimpos m_pimpos;
    IWire::vector m_wires;
    IChannel::vector m_channels;
};

// The first two layers stand for the active area itself: their pitch is its whole height or width,
// so their rays 0 and 1 are its opposite edges. The three wire planes follow as layers 2 to 4, in
// the order of the configuration, with ray 0 half a pitch before wire 0.
std::vector<RayGrid::Layer> ray_layers(const FaceLayout& face)
{
    const Vector size = face.high - face.low;
    std::vector<RayGrid::Layer> layers = {{face.low, {0, size.y(), 0}}, {face.low, {0, 0, size.z()}}};
    for (const PlaneLayout& plane : face.planes) {
        layers.push_back({face.across(plane, 0), plane.pitch_dir() * plane.pitch});
    }
    return layers;
}

class AnodeFace : public IAnodeFace {
public:
    // `number` is the face's position in the anode, and it is this, not the ident, that goes into
    // the plane ids: read_faces bounds the number of faces, whereas an ident may be any int.
    AnodeFace(const FaceLayout& face, int number, int anode_ident, Readout& readout)
        : m_ident(face.ident), m_number(number), m_anode_ident(anode_ident),
          m_sensitive(face.low, {face.cathode_x, face.high.y(), face.high.z()}), m_raygrid(ray_layers(face))
    {
        for (int index = 0; const PlaneLayout& plane : face.planes) {
            const WirePlaneId planeid(layer_of_index(index++), number, anode_ident);
            m_planes.push_back(std::make_shared<WirePlane>(face, plane, planeid, readout));
        }
    }

    int ident() const override { return m_ident; }
    int face_number() const override { return m_number; }
    int anode_ident() const override { return m_anode_ident; }
    int nplanes() const override { return static_cast<int>(m_planes.size()); }
    IWirePlane::pointer plane(int index) const override
    {
        return 0 <= index && index < nplanes() ? m_planes[index] : nullptr;
    }
    const IWirePlane::vector& planes() const override { return m_planes; }
    const BoundingBox& sensitive() const override { return m_sensitive; }
    const RayGrid::Coordinates& raygrid() const override { return m_raygrid; }

private:
    int m_ident;
    int m_number;
    int m_anode_ident;
    BoundingBox m_sensitive;
    RayGrid::Coordinates m_raygrid;
    IWirePlane::vector m_planes;
};

} // namespace

// The list of faces is empty here, and read_faces refuses an empty list, so a configuration must
// bring its own faces.
Configuration AnodePlane::default_configuration() const
{
    Configuration cfg;
    cfg["ident"] = m_ident;
    cfg["faces"] = Json::arrayValue;
    return cfg;
}

// Looks at the kind of each value, while configure looks at what it means: a pitch of true is
// refused here, a pitch of -1 there.
void AnodePlane::check_configuration(const Configuration& cfg) const
{
    IConfigurable::check_configuration(cfg);
    check_numbers(cfg, {{"ident", {Json::realValue, Numbers::whole}}}, "the anode");
    for (int position = 0; const Configuration& face : cfg["faces"]) {
        check_face(face, String::format("entry %d of \"faces\"", position++));
    }
}

void AnodePlane::configure(const Configuration& cfg)
{
    const int ident = get(cfg, "ident", m_ident);
    if (ident < 0 || ident >= WirePlaneId::max_anodes) {
        raise<ValueError>("the anode's \"ident\" is %d: it must be 0 to %d", ident,
                          WirePlaneId::max_anodes - 1);
    }
    // All that can be refused is read and built in local variables from here on; the members are
    // assigned only afterwards.
    const std::vector<FaceLayout> layouts = read_faces(cfg);
    Readout readout(layouts);
    IAnodeFace::vector faces;
    for (const FaceLayout& layout : layouts) {
        faces.push_back(std::make_shared<AnodeFace>(layout, static_cast<int>(faces.size()), ident, readout));
    }

    m_ident = ident;
    m_faces = std::move(faces);
    m_channels = {readout.channels.begin(), readout.channels.end()};
    m_channel_idents.clear();
    // The map yields its keys in ascending order and without repeats. Code that compares this list
    // with sorted channels, such as check_covers_anode in the frame source, depends on that order.
    for (const auto& entry : readout.channels) {
        m_channel_idents.push_back(entry.first);
    }
}

IAnodeFace::pointer AnodePlane::face(int ident) const
{
    const auto found = std::ranges::find(m_faces, ident, &IAnodeFace::ident);
    return found == m_faces.end() ? nullptr : *found;
}

// An unknown channel gives a default-constructed id rather than an error, just as channel() gives
// null.
WirePlaneId AnodePlane::channel_planeid(int ident) const
{
    const IChannel::pointer found = channel(ident);
    return found ? found->planeid() : WirePlaneId();
}

IChannel::pointer AnodePlane::channel(int ident) const
{
    const auto found = m_channels.find(ident);
    return found == m_channels.end() ? nullptr : found->second;
}

} // namespace Ostrel::Host
