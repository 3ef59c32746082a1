/*
 * Turns a blob set into a JSON file that holds, for each blob, its corner points in x, y and z and
 * its charge, uncertainty and ident. The call operator works out one x for the set, blobs_json
 * picks the blobs of the wanted face, blob_json describes one of them, and write stores the result
 * under a name made from the set's ident. A null set, which marks the end of the stream, and an
 * empty set count as success and leave no file.
 */
#include "OstrelImg/JsonBlobSetSink.h"

#include "OstrelAux/SliceTools.h"
#include "OstrelUtil/NamedFactory.h"
#include "OstrelUtil/Persist.h"

#include <json/writer.h>

#include <array>

OSTREL_FACTORY(JsonBlobSetSink, Ostrel::Img::JsonBlobSetSink, Ostrel::IBlobSetSink, Ostrel::IConfigurable)

namespace Ostrel::Img {

namespace {

Json::Value blob_json(const IBlob& blob, double x, Json::ArrayIndex inset)
{
    Json::Value element;
    Json::Value& points = element["points"] = Json::arrayValue;
    for (const auto& [first, second] : blob.shape().corners()) {
        const Point corner = blob.face()->raygrid().ray_crossing(first, second);
        points.append(json_array(std::array{x, corner.y(), corner.z()}));
    }
    Json::Value& values = element["values"];
    values["charge"] = blob.value();
    values["uncert"] = blob.uncertainty();
    values["ident"] = blob.ident();
    values["inset"] = inset;
    return element;
}

Json::Value blobs_json(const IBlob::vector& blobs, int face, double x)
{
    Json::Value top;
    Json::Value& jblobs = top["blobs"] = Json::arrayValue;
    for (const IBlob::pointer& blob : blobs) {
        // A negative face lets blobs of every face through.
        if (face < 0 || blob->face()->ident() == face) {
            // The size before the append is the index of the new element, so the inset counts just
            // the kept blobs: faces 0, 1, 1 with m_face 1 give insets 0 and 1.
            jblobs.append(blob_json(*blob, x, jblobs.size()));
        }
    }
    return top;
}

} // namespace

Configuration JsonBlobSetSink::default_configuration() const
{
    Configuration cfg;
    cfg["filename"] = m_filename;
    cfg["face"] = m_face;
    cfg["drift_speed"] = m_drift_speed;
    return cfg;
}

void JsonBlobSetSink::configure(const Configuration& cfg)
{
    m_face = get(cfg, "face", m_face);
    m_drift_speed = get(cfg, "drift_speed", m_drift_speed);
    m_filename = get(cfg, "filename", m_filename);
}

bool JsonBlobSetSink::operator()(const IBlobSet::pointer& bs)
{
    if (!bs) {
        l->debug("JsonBlobSetSink: eos");
        return true;
    }
    const IBlob::vector& blobs = bs->blobs();
    if (blobs.empty()) {
        l->info("JsonBlobSetSink: no blobs");
        return true;
    }
    // The slice of the first blob stands for the whole set: its start times the drift speed
    // becomes the x of every point.
    const ISlice& slice = *blobs.front()->slice();
    const double x = Aux::start_in_frame(slice) * m_drift_speed;
    l->debug("JsonBlobSetSink: frame:{}, slice:{} set:{} time:{} ms, start={} ms x:{} nblobs:{}",
             slice.frame()->ident(), slice.ident(), bs->ident(), slice.frame()->time() / units::ms,
             slice.start() / units::ms, x, blobs.size());
    return write(blobs_json(blobs, m_face, x), String::with_ident(m_filename, bs->ident()));
}

bool JsonBlobSetSink::write(const Json::Value& top, const std::string& fname) const
{
    // Only a WriteError becomes a false result; other exceptions pass through to the caller.
    try {
        Persist::write_whole(fname, [&](std::ostream& out) { out << top; });
    } catch (const Persist::WriteError& error) {
        if (error.opened()) {
            l->error("Failed to write: {}: {}", fname, error.what());
        } else {
            l->error("Failed to open for writing: {}: {}", fname, error.what());
        }
        return false;
    }
    return true;
}

} // namespace Ostrel::Img
