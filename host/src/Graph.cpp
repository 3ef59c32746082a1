#include "OstrelHost/Graph.h"

#include "OstrelHost/Failure.h"
#include "OstrelIface/IAnodePlane.h"
#include "OstrelIface/IConfigurable.h"
#include "OstrelIface/IFaninNode.h"
#include "OstrelIface/IFanoutNode.h"
#include "OstrelIface/IFrame.h"
#include "OstrelIface/IFunctionNode.h"
#include "OstrelIface/IJoinNode.h"
#include "OstrelIface/INamed.h"
#include "OstrelIface/IQueuedoutNode.h"
#include "OstrelIface/ISinkNode.h"
#include "OstrelIface/ISourceNode.h"
#include "OstrelUtil/Logging.h"
#include "OstrelUtil/NamedFactory.h"
#include "OstrelUtil/PluginManager.h"

#include <dlfcn.h>
#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <deque>
#include <filesystem>
#include <map>
#include <ranges>
#include <set>
#include <utility>

namespace Ostrel::Host {

namespace {

using any_vector = std::vector<boost::any>;

/// Built or installed, the plug-in lies beside the toolkit's libraries. Its name holds the major version that
/// the host was built with.
std::filesystem::path imaging_plugin()
{
    Dl_info toolkit{};
    dladdr(reinterpret_cast<void*>(&PluginManager::instance), &toolkit);
    return std::filesystem::path(toolkit.dli_fname).replace_filename(OSTREL_IMAGING_PLUGIN);
}

Interface::pointer create(const std::string& id)
{
    const auto [type, name] = String::parse_pair(id);
    if (!PluginManager::instance().find(Factory::maker_symbol(type))) {
        raise<ValueError>("unknown type \"%s\": check its spelling, or load its library with --plugin",
                          String::printable(type));
    }
    const auto component = Factory::lookup<Interface>(type, name, true);
    if (const auto named = std::dynamic_pointer_cast<INamed>(component)) {
        named->set_name(name);
    }
    return component;
}

/// The component's defaults overlaid by what each file gives, once each file's keys have passed its checks.
Configuration full_configuration(const Interface& component, const GraphDescription::Component& described)
{
    const auto configurable = dynamic_cast<const IConfigurable*>(&component);
    Configuration config;
    for (const GraphDescription::Entry& entry : described.entries) {
        blaming(entry.file + ": " + described.id, [&] {
            if (configurable) {
                configurable->check_configuration(entry.config);
            } else {
                check_keys(entry.config, {});
            }
        });
        config = overlay(config, entry.config);
    }
    return configurable ? overlay(configurable->default_configuration(), config) : config;
}

/// "type:name", or "type" for the empty name, as in a graph's ids.
std::string id_of(const std::string& tn)
{
    const auto [type, name] = String::parse_pair(tn);
    return name.empty() ? type : tn;
}

/// Adds to `named` each text in `value` that is "type:name" or "type" of one of the `ids`.
void collect_lookups(const Configuration& value, const std::vector<std::string>& ids, std::set<size_t>& named)
{
    for_each_text(value, [&](const std::string& text, const std::string&) {
        const auto found = std::ranges::find(ids, id_of(text));
        if (found != ids.end()) {
            named.insert(found - ids.begin());
        }
    });
}

/// Positions in `configs` such that each component comes after those that its configuration names, which it
/// may look up; otherwise, and where names go round in a circle, in the order of the list.
std::vector<size_t> configuration_order(const std::vector<Configuration>& configs,
                                        const std::vector<std::string>& ids)
{
    std::vector<std::set<size_t>> lookups(configs.size());
    for (size_t index = 0; index < configs.size(); ++index) {
        collect_lookups(configs[index], ids, lookups[index]);
        lookups[index].erase(index);
    }
    std::vector<size_t> order;
    std::vector<bool> done(configs.size(), false);
    const auto ready = [&](size_t index) {
        return !done[index] && std::ranges::all_of(lookups[index], [&](size_t named) { return done[named]; });
    };
    while (order.size() < configs.size()) {
        size_t next = 0;
        while (next < configs.size() && !ready(next)) {
            ++next;
        }
        if (next == configs.size()) {
            next = std::ranges::find(done, false) - done.begin();
        }
        done[next] = true;
        order.push_back(next);
    }
    return order;
}

/// The host's own types, which components name in their keys.
constexpr const char* anode_type = "AnodePlane";
constexpr const char* tiling_type = "GridTiling";

bool is_of_type(const std::string& id, const std::string& type)
{
    return String::parse_pair(id).first == type;
}

/// Whether a text in `value` is "type" or "type:name".
bool names_type(const Configuration& value, const std::string& type)
{
    bool named = false;
    for_each_text(
        value, [&](const std::string& text, const std::string&) { named = named || is_of_type(text, type); });
    return named;
}

/// A component that looks up an anode fails in the factory when the detector file was left out, which is too
/// far from the cause to help.
void check_anode_configured(const Configuration& config, const std::vector<std::string>& ids)
{
    if (names_type(config, anode_type) &&
        std::ranges::none_of(ids, [](const std::string& id) { return is_of_type(id, anode_type); })) {
        raise<ValueError>("no %s is configured: give the detector file too, such as examples/detector.json",
                          anode_type);
    }
}

/// A tiling of a face that its anode lacks fails with a message that names neither the faces that it has nor
/// the key to set; this adds them.
void check_tiled_face(const std::string& id, const Configuration& config, const ValueError& error)
{
    if (!is_of_type(id, tiling_type) || !config["anode"].isString() || !config["face"].isInt()) {
        return;
    }
    const std::string anode_tn = config["anode"].asString();
    const auto anode = Factory::lookup_tn<IAnodePlane>(anode_tn, false, true);
    const int face = config["face"].asInt();
    if (!anode || anode->face(face)) {
        return;
    }
    std::vector<int> faces;
    for (const IAnodeFace::pointer& each : anode->faces()) {
        faces.push_back(each->ident());
    }
    raise<ValueError>("%s: \"%s\" has no face %d, but %s: give each %s the \"face\" of one of them, as "
                      "README.md says under \"An anode of several faces\"",
                      errstr(error), String::printable(anode_tn), face,
                      fmt::format("{}", fmt::join(faces, ", ")), tiling_type);
}

void configure(Interface& component, const std::string& id, const Configuration& config,
               const std::vector<std::string>& ids)
{
    if (const auto configurable = dynamic_cast<IConfigurable*>(&component)) {
        blaming(id, [&] {
            try {
                configurable->configure(config);
            } catch (const FactoryException&) {
                check_anode_configured(config, ids);
                throw;
            } catch (const ValueError& error) {
                check_tiled_face(id, config, error);
                throw;
            }
        });
    }
}

/// By the anode's id, the idents of the faces that tilings cover.
using tiled_faces_t = std::map<std::string, std::set<int>>;

void add_tiled_face(const std::string& id, const Configuration& config, tiled_faces_t& tiled)
{
    if (is_of_type(id, tiling_type)) {
        tiled[id_of(get<std::string>(config, "anode"))].insert(get<int>(config, "face"));
    }
}

/// The charge of a face that no tiling covers is lost without a word, once another face of its anode has one.
void warn_of_untiled_faces(const tiled_faces_t& tiled)
{
    for (const auto& [anode_id, faces] : tiled) {
        const auto anode = Factory::lookup_tn<IAnodePlane>(anode_id, false, true);
        for (const IAnodeFace::pointer& face : anode ? anode->faces() : IAnodeFace::vector{}) {
            if (!faces.contains(face->ident())) {
                Log::default_logger()->warn(
                    "{}: face {} has no {}, so its charge is not imaged: tile each face, as README.md says "
                    "under \"An anode of several faces\"",
                    String::printable(anode_id), face->ident(), tiling_type);
            }
        }
    }
}

/// A node that no edge leads to or from, and that gives no data of its own, would wait for ever.
bool is_unreached(const std::string& id, const INode& node, const std::vector<GraphDescription::Edge>& edges)
{
    return node.category() != INode::sourceNode && std::ranges::none_of(edges, [&](const auto& edge) {
               return edge.from.id == id || edge.to.id == id;
           });
}

/// Each once, in the order of their first mention.
std::string joined_once(const std::vector<std::string>& files)
{
    std::vector<std::string> once;
    for (const std::string& file : files) {
        if (std::ranges::find(once, file) == once.end()) {
            once.push_back(file);
        }
    }
    return fmt::format("{}", fmt::join(once, ", "));
}

std::string files_of(const GraphDescription::Component& described)
{
    std::vector<std::string> files;
    for (const GraphDescription::Entry& entry : described.entries) {
        files.push_back(entry.file);
    }
    return joined_once(files);
}

} // namespace

void load_plugins(const std::vector<std::string>& files)
{
    PluginManager& plugins = PluginManager::instance();
    plugins.add_program();
    plugins.add(imaging_plugin());
    for (const std::string& file : files) {
        // The dynamic linker would search for a bare name everywhere but here.
        plugins.add(std::filesystem::exists(file) ? std::filesystem::absolute(file).string() : file);
    }
}

/// A node with the queues in front of its input ports.
class Graph::Node {
public:
    struct Input {
        std::string type;
        const Node* feeder = nullptr;
        std::deque<boost::any> queue = {};
    };

    struct Output {
        std::string type;
        std::vector<Input*> readers = {};
    };

    Node(const std::string& id, INode::pointer node) : m_node(std::move(node))
    {
        stats.id = id;
        try {
            for (const std::string& type : m_node->input_types()) {
                inputs.push_back({type});
            }
            for (const std::string& type : m_node->output_types()) {
                outputs.push_back({type});
            }
        } catch (const std::bad_alloc&) {
            throw Failure(id, "its ports don't fit in memory: lower its \"multiplicity\"");
        }
    }

    bool is_source() const { return m_node->category() == INode::sourceNode; }

    /// Whether a call that fails loses a frame as a whole. Further on, it would leave a part of one behind,
    /// which must not pass for a result.
    bool fails_between_frames() const
    {
        return is_source() || (inputs.size() == 1 && inputs.front().type == encoded_name<IFrame>());
    }

    void start_stream()
    {
        stats = {stats.id};
        m_ended = false;
        m_stream_is_empty = true;
    }

    /// Makes a source give its null in place of what it still has.
    void cut_short()
    {
        if (is_source() && !std::exchange(m_ended, true)) {
            send(as<ISourceNodeBase>().end());
        }
    }

    void check_fed() const
    {
        if (inputs.empty() && !is_source()) {
            throw Failure(stats.id, "has no input ports, and is not a source");
        }
        for (size_t port = 0; port < inputs.size(); ++port) {
            if (!inputs[port].feeder) {
                throw Failure(stats.id, String::format("no edge leads to input port %d", port));
            }
        }
    }

    void check_drained() const
    {
        for (size_t port = 0; port < inputs.size(); ++port) {
            if (const size_t waiting = inputs[port].queue.size()) {
                throw Failure(stats.id,
                              String::format("the sources have ended with %d left waiting on input port "
                                             "%d: its inputs are out of step",
                                             waiting, port));
            }
        }
    }

    bool can_run() const
    {
        return !m_ended &&
               std::ranges::none_of(inputs, [](const Input& input) { return input.queue.empty(); });
    }

    void run(const progress_t& progress)
    {
        const auto start = std::chrono::steady_clock::now();
        blaming(stats.id, [&] {
            if (!(is_source() ? draw(progress) : call(take_inputs()))) {
                raise<RuntimeError>("its call %d reported a failure", stats.calls);
            }
        });
        ++stats.calls;
        stats.seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }

    NodeStats stats;
    std::vector<Input> inputs;
    std::vector<Output> outputs;

private:
    template <typename Base>
    Base& as() const
    {
        return dynamic_cast<Base&>(*m_node);
    }

    any_vector take_inputs()
    {
        any_vector taken;
        for (Input& input : inputs) {
            taken.push_back(std::move(input.queue.front()));
            input.queue.pop_front();
        }
        return taken;
    }

    bool send(const boost::any& datum, size_t port = 0)
    {
        for (Input* reader : outputs.at(port).readers) {
            reader->queue.push_back(datum);
        }
        return true;
    }

    bool draw(const progress_t& progress)
    {
        auto& source = as<ISourceNodeBase>();
        boost::any out;
        if (!source(out)) {
            return false;
        }
        m_ended = source.is_end(out);
        if (const auto* frame = boost::any_cast<IFrame::pointer>(&out); frame && *frame && progress) {
            progress(stats.id, (*frame)->ident());
        }
        return send(out);
    }

    bool call_queuedout(const boost::any& in)
    {
        auto& node = as<IQueuedoutNodeBase>();
        IQueuedoutNodeBase::queuedany queue;
        if (!node(in, queue)) {
            return false;
        }
        // A stream that held nothing but its end has no results: of all that the node gives for that end,
        // only the nulls go on. Anything else was made up, and could pass for the result of a frame.
        const bool ends = node.is_end(in);
        if (std::exchange(m_stream_is_empty, ends) && ends) {
            std::erase_if(queue, [&](const boost::any& datum) { return !node.is_end(datum); });
        }
        return std::ranges::all_of(queue, [&](const boost::any& datum) { return send(datum); });
    }

    bool call(const any_vector& in)
    {
        boost::any out;
        switch (m_node->category()) {
        case INode::sinkNode:
            return as<ISinkNodeBase>()(in.front());
        case INode::functionNode:
            return as<IFunctionNodeBase>()(in.front(), out) && send(out);
        case INode::joinNode:
            return as<IJoinNodeBase>()(in, out) && send(out);
        case INode::faninNode:
            return as<IFaninNodeBase>()(in, out) && send(out);
        case INode::queuedoutNode:
            return call_queuedout(in.front());
        case INode::fanoutNode: {
            any_vector outs;
            size_t port = 0;
            return as<IFanoutNodeBase>()(in.front(), outs) &&
                   std::ranges::all_of(outs, [&](const boost::any& datum) { return send(datum, port++); });
        }
        default:
            raise<ValueError>("this host can't run nodes of category %d", m_node->category());
        }
    }

    INode::pointer m_node;
    /// Only a source ever ends.
    bool m_ended = false;
    /// Of a queued-out node: whether it has had no input since the start, or since its last null.
    bool m_stream_is_empty = true;
};

Graph::Graph(const GraphDescription& description)
{
    std::vector<Interface::pointer> components;
    std::vector<std::string> ids;
    for (const auto& described : description.components) {
        const std::string where = described.entries.at(0).file + ": " + described.id;
        components.push_back(blaming(where, [&] { return create(described.id); }));
        ids.push_back(described.id);
    }
    std::vector<Configuration> configs;
    for (size_t index = 0; const auto& described : description.components) {
        configs.push_back(full_configuration(*components[index++], described));
    }
    for (const size_t index : configuration_order(configs, ids)) {
        configure(*components[index], ids[index], configs[index], ids);
    }
    tiled_faces_t tiled;
    for (size_t index = 0; const auto& described : description.components) {
        auto node = std::dynamic_pointer_cast<INode>(components[index]);
        const Configuration& config = configs[index++];
        if (!node) {
            continue;
        }
        // Even a node that is left out must have ports that fit in memory.
        auto made = std::make_unique<Node>(described.id, node);
        if (is_unreached(described.id, *node, description.edges)) {
            Log::default_logger()->warn(
                "{}: {}: no edge leads to it or from it, so it is left out of the graph",
                String::printable(files_of(described)), String::printable(described.id));
            continue;
        }
        add_tiled_face(described.id, config, tiled);
        m_nodes.push_back(std::move(made));
    }
    if (m_nodes.empty()) {
        throw Failure(joined_once(description.files),
                      "the graph has no node to run: list a source, such as TrackSource or "
                      "FrameFileSource, with edges to the nodes that it feeds");
    }
    for (const auto& edge : description.edges) {
        blaming(edge.file + ": edge from " + edge.from.id + " to " + edge.to.id, [&] { connect(edge); });
    }
    for (const auto& node : m_nodes) {
        node->check_fed();
    }
    sort_downstream();
    warn_of_untiled_faces(tiled);
}

Graph::~Graph() = default;

Graph::Node& Graph::node_named(const std::string& id)
{
    const auto found = std::ranges::find(m_nodes, id, [](const auto& node) { return node->stats.id; });
    if (found == m_nodes.end()) {
        raise<ValueError>("there is no node %s among the components", String::printable(id));
    }
    return **found;
}

void Graph::connect(const GraphDescription::Edge& edge)
{
    Node& from = node_named(edge.from.id);
    Node& to = node_named(edge.to.id);
    if (edge.from.port >= from.outputs.size()) {
        raise<ValueError>("%s has no output port %d: it has %d", String::printable(edge.from.id),
                          edge.from.port, from.outputs.size());
    }
    if (edge.to.port >= to.inputs.size()) {
        raise<ValueError>("%s has no input port %d: it has %d", String::printable(edge.to.id), edge.to.port,
                          to.inputs.size());
    }
    Node::Output& output = from.outputs[edge.from.port];
    Node::Input& input = to.inputs[edge.to.port];
    if (output.type != input.type) {
        raise<ValueError>("the port types differ: it gives %s where %s is taken", demangle(output.type),
                          demangle(input.type));
    }
    if (input.feeder) {
        raise<ValueError>("input port %d is fed twice, also by %s", edge.to.port,
                          String::printable(input.feeder->stats.id));
    }
    input.feeder = &from;
    output.readers.push_back(&input);
}

void Graph::sort_downstream()
{
    for (auto unsorted = m_nodes.begin(); unsorted != m_nodes.end(); ++unsorted) {
        const auto unsorted_feeder = [&](const Node& node) -> const Node* {
            for (const Node::Input& input : node.inputs) {
                if (std::ranges::count(unsorted, m_nodes.end(), input.feeder, &std::unique_ptr<Node>::get) >
                    0) {
                    return input.feeder;
                }
            }
            return nullptr;
        };
        const auto next =
            std::find_if(unsorted, m_nodes.end(), [&](const auto& node) { return !unsorted_feeder(*node); });
        if (next == m_nodes.end()) {
            // What is left may only hang below the cycle; enough steps upstream must end on it.
            const Node* on_cycle = unsorted->get();
            for (size_t step = 0; step < m_nodes.size(); ++step) {
                on_cycle = unsorted_feeder(*on_cycle);
            }
            throw Failure(on_cycle->stats.id, "lies on a cycle of edges");
        }
        std::rotate(unsorted, next, next + 1);
    }
}

Graph::Node* Graph::next_to_run()
{
    // Sources come last, and take turns, so that none piles up its data in front of a join.
    Node* source = nullptr;
    for (const auto& node : m_nodes | std::views::reverse) {
        if (!node->can_run()) {
            continue;
        }
        if (!node->is_source()) {
            return node.get();
        }
        if (!source || node->stats.calls <= source->stats.calls) {
            source = node.get();
        }
    }
    return source;
}

/// A source draws only once nothing else can run, so a node that takes frames fails on the last one drawn.
bool Graph::has_earlier_data(const Node& failed) const
{
    size_t drawn = 0;
    for (const auto& node : m_nodes) {
        drawn += node->is_source() ? node->stats.calls : 0;
    }
    return drawn > (failed.is_source() ? 0 : 1);
}

void Graph::finish_earlier_frames()
{
    for (const auto& node : m_nodes) {
        node->cut_short();
    }
    while (Node* node = next_to_run()) {
        try {
            node->run({});
        } catch (const Failure& failure) {
            Log::default_logger()->error("while finishing the earlier frames: {}", failure.what());
            if (!node->fails_between_frames()) {
                return;
            }
        }
    }
}

std::vector<NodeStats> Graph::run(const progress_t& progress)
{
    for (const auto& node : m_nodes) {
        node->start_stream();
    }
    while (Node* node = next_to_run()) {
        try {
            node->run(progress);
        } catch (const Failure&) {
            if (node->fails_between_frames() && has_earlier_data(*node)) {
                finish_earlier_frames();
            }
            throw;
        }
    }
    std::vector<NodeStats> stats;
    for (const auto& node : m_nodes) {
        node->check_drained();
        stats.push_back(node->stats);
    }
    return stats;
}

} // namespace Ostrel::Host
