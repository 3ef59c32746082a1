#pragma once

#include <iosfwd>

namespace Ostrel {

enum WirePlaneLayer_t { kUnknownLayer = 0, kUlayer = 1, kVlayer = 2, kWlayer = 4 };

/// The layer of plane index 0, 1 or 2; unknown for any other.
constexpr WirePlaneLayer_t layer_of_index(int index)
{
    return 0 <= index && index < 3 ? static_cast<WirePlaneLayer_t>(1 << index) : kUnknownLayer;
}

/// A wire plane's layer, face and anode, packed in one int.
class WirePlaneId {
public:
    static constexpr int max_faces = 16;
    static constexpr int max_anodes = 1 << 24;

    constexpr explicit WirePlaneId(int packed = 0) : m_packed(packed) {}

    constexpr WirePlaneId(WirePlaneLayer_t layer, int face, int anode = 0)
        : m_packed(layer + nlayer_codes * (face + max_faces * anode))
    {
    }

    constexpr int ident() const { return m_packed; }

    /// 0, 1, 2 for u, v, w; -1 for an unknown layer.
    constexpr int index() const
    {
        const int code = m_packed % nlayer_codes;
        return code == kUlayer ? 0 : code == kVlayer ? 1 : code == kWlayer ? 2 : -1;
    }

    constexpr WirePlaneLayer_t layer() const { return layer_of_index(index()); }
    constexpr int face() const { return m_packed / nlayer_codes % max_faces; }

    bool operator==(const WirePlaneId&) const = default;

private:
    static constexpr int nlayer_codes = 8;

    int m_packed;
};

/// "U", "V", "W" or "?".
std::ostream& operator<<(std::ostream& out, WirePlaneLayer_t layer);

} // namespace Ostrel
