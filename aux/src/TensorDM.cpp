/*
 * Turns trees of point clouds, datasets and point graphs into flat lists of tensors and back, with
 * the structure held in data paths. For a tree, `flatten` numbers the nodes depth first and gives
 * each cloud to the `CloudWriter` of its name, which joins the rows of all nodes. Reading grows
 * the nodes first, then deals the joined rows out in the same order. Each tensor that is read is
 * taken out of a `Parts` map, so whatever is left at the end belongs to nothing and raises an
 * error.
 */
#include "OstrelAux/TensorDM.h"

#include "OstrelAux/SimpleTensor.h"
#include "OstrelUtil/Exceptions.h"
#include "OstrelUtil/String.h"

#include <boost/algorithm/string/replace.hpp>

#include <algorithm>

namespace Ostrel::Aux::TensorDM {

using PointCloud::Array;
using PointCloud::Dataset;
using PointCloud::Tree::node_t;

namespace {

/// Tensors by their paths below some data path.
using Parts = std::map<std::string, ITensor::pointer>;

/// In place of a parent, a number of rows or a layout.
constexpr int none = -1;

/// Trees are walked and freed by recursion, which a much deeper one would take beyond the stack.
constexpr int max_levels = 1000;

// Cannot clash with the name of an array, as `escaped` leaves no "~" in one.
const std::string layout_part = "~layout";

// "%" must go first, or the "%" of the other two codes would be escaped again. The result has no
// "/" or "~", which are left free to divide paths and mark layouts.
std::string escaped(std::string name)
{
    boost::replace_all(name, "%", "%25");
    boost::replace_all(name, "/", "%2F");
    boost::replace_all(name, "~", "%7E");
    return name;
}

// Undoes `escaped` in reverse order. A name "%7E" was written as "%257E"; decoding "%25" first
// would make "%7E" of it and then wrongly "~".
std::string unescaped(std::string name)
{
    boost::replace_all(name, "%7E", "~");
    boost::replace_all(name, "%2F", "/");
    boost::replace_all(name, "%25", "%");
    return name;
}

/// What stands between a cloud's path and the names of the arrays of one of its layouts.
std::string layout_prefix(size_t layout)
{
    return layout == 0 ? "" : "~" + std::to_string(layout) + "/";
}

// Writing

ITensor::pointer make_tensor(Array array, const std::string& datapath, const char* datatype)
{
    Configuration metadata;
    metadata["datapath"] = datapath;
    metadata["datatype"] = datatype;
    return std::make_shared<SimpleTensor>(std::move(array), std::move(metadata));
}

/// A tensor that only says what lies below its path.
ITensor::pointer make_heading(const std::string& datapath, const char* datatype)
{
    return make_tensor(Array(std::vector<int>()), datapath, datatype);
}

void write_arrays(const Dataset& dataset, const std::string& prefix, ITensor::vector& tensors)
{
    for (const auto& [name, array] : dataset.store()) {
        tensors.push_back(make_tensor(array, prefix + escaped(name), "pcarray"));
    }
}

void write_dataset(const Dataset& dataset, const std::string& datapath, ITensor::vector& tensors)
{
    tensors.push_back(make_heading(datapath, "pcdataset"));
    write_arrays(dataset, datapath + "/", tensors);
}

/// Joins the clouds of one name, which are given in node order.
class CloudWriter {
public:
    // Nodes must come in ascending order, each at most once: the resizing fills the gap since the
    // last one with `none`, and would cut off entries if `node` went back.
    void add(size_t node, const Dataset& cloud)
    {
        m_rows.resize(node, none);
        m_layout_of.resize(node, none);
        m_rows.push_back(static_cast<int>(cloud.size_major()));
        m_layout_of.push_back(cloud.empty() ? none : file(cloud));
    }

    // Clouds of 3 and 2 rows with different arrays at nodes 0 and 2 of three give the rows 3, -1,
    // 2 and the layouts 0, -1, 1. To be called once, after the last `add`.
    void write(size_t nnodes, const std::string& datapath, ITensor::vector& tensors)
    {
        m_rows.resize(nnodes, none);
        m_layout_of.resize(nnodes, none);
        for (size_t node = 0; node < nnodes; ++node) {
            // A cloud without arrays still differs from no cloud at all. It gets the number after
            // the last real layout, under which no arrays are written, so that it is read back as
            // empty.
            if (m_rows[node] != none && m_layout_of[node] == none) {
                m_layout_of[node] = static_cast<int>(m_layouts.size());
            }
        }

        tensors.push_back(make_tensor(Array(m_rows), datapath, "pcrows"));
        // With layout 0 alone the tensor is left out, and `take_cloud` then assumes 0 for every
        // node. `max` needs at least one node, which the root provides.
        if (std::ranges::max(m_layout_of) > 0) {
            tensors.push_back(make_tensor(Array(m_layout_of), datapath + "/" + layout_part, "pclayouts"));
        }
        for (size_t layout = 0; layout < m_layouts.size(); ++layout) {
            write_arrays(Dataset::join(m_layouts[layout]), datapath + "/" + layout_prefix(layout), tensors);
        }
    }

private:
    /// Puts the cloud with those of its layout, and returns the layout's number.
    int file(const Dataset& cloud)
    {
        size_t layout = 0;
        // One cloud is enough to compare with, as all in a list have the same layout.
        while (layout < m_layouts.size() && !m_layouts[layout].back().same_layout(cloud)) {
            ++layout;
        }
        if (layout == m_layouts.size()) {
            m_layouts.emplace_back();
        }
        m_layouts[layout].push_back(cloud);
        return static_cast<int>(layout);
    }

    // By node, the number of rows, or `none` where the node has no such cloud.
    std::vector<int> m_rows;
    /// Until `write`, also `none` for a cloud without arrays.
    std::vector<int> m_layout_of;
    // By layout, its clouds in node order, which is the order in which `LayoutReader` deals their
    // rows out.
    std::vector<std::vector<Dataset>> m_layouts;
};

void flatten(const node_t& node, int parent, std::vector<int>& parents,
             std::map<std::string, CloudWriter>& clouds)
{
    // Taken before the node is added, so it is the node's own number, which its children get as
    // their parent.
    const size_t position = parents.size();
    parents.push_back(parent);
    for (const auto& [name, cloud] : node.value.local_pcs()) {
        clouds[name].add(position, cloud);
    }
    for (const node_t* child : node.children()) {
        flatten(*child, static_cast<int>(position), parents, clouds);
    }
}

// Reading

std::string path_of(const ITensor& tensor)
{
    return get<std::string>(tensor.metadata(), "datapath");
}

Array as_array(const ITensor& tensor)
{
    return {tensor.dtype(), tensor.shape(), {tensor.data(), tensor.size()}};
}

std::vector<int> as_integers(const ITensor& tensor)
{
    const Array array = as_array(tensor);
    // Both the type and the shape matter: an array with more than one dimension has a row shape
    // and is turned down too.
    if (array.dtype() != dtype<int>() || !array.row_shape().empty()) {
        raise<ValueError>("tensor \"%s\" must be a list of \"i4\"", String::printable(path_of(tensor)));
    }
    const auto values = array.elements<int>();
    return {values.begin(), values.end()};
}

std::vector<int> one_for_each_node(const ITensor& tensor, size_t nnodes)
{
    std::vector<int> values = as_integers(tensor);
    if (values.size() != nnodes) {
        raise<ValueError>("tensor \"%s\" has %d entries, but its tree has %d nodes",
                          String::printable(path_of(tensor)), values.size(), nnodes);
    }
    return values;
}

/// Null if there is no such part.
ITensor::pointer take_part(Parts& parts, const std::string& name)
{
    const auto part = parts.extract(name);
    return part ? part.mapped() : nullptr;
}

/// Takes the arrays whose paths are `prefix` and a name out of `parts`.
Dataset take_arrays(Parts& parts, const std::string& prefix)
{
    Dataset dataset;
    // The map is sorted, so all paths with the prefix stand together from here on.
    auto part = parts.lower_bound(prefix);
    while (part != parts.end() && part->first.starts_with(prefix)) {
        const std::string name = part->first.substr(prefix.size());
        // A further "/" means a deeper part, such as "~1/x" while layout 0 is read. It stays for a
        // later call, or for `expect_all_taken` to report.
        if (name.find('/') == std::string::npos) {
            dataset.add(unescaped(name), as_array(*part->second));
            part = parts.erase(part);
        } else {
            ++part;
        }
    }
    return dataset;
}

/// Hands the rows of one layout out to its nodes.
class LayoutReader {
public:
    LayoutReader(Dataset all, std::string datapath) : m_all(std::move(all)), m_datapath(std::move(datapath))
    {
    }

    Dataset next(size_t rows)
    {
        // `m_used` never exceeds the total, so the subtraction cannot wrap, while adding `rows` to
        // it first might.
        if (rows > m_all.size_major() - m_used) {
            fail("more");
        }
        m_used += rows;
        return m_all.slice(m_used - rows, rows);
    }

    // To be called after the last `next`, as rows that no node has claimed are an error as well.
    void finish() const
    {
        if (m_used != m_all.size_major()) {
            fail("fewer");
        }
    }

private:
    [[noreturn]] void fail(const char* comparison) const
    {
        raise<ValueError>("tensor \"%s\" counts %s rows than the %d of its arrays",
                          String::printable(m_datapath), comparison, m_all.size_major());
    }

    Dataset m_all;
    std::string m_datapath;
    size_t m_used = 0;
};

/// Takes the tensors of the cloud whose path ends in `part` out of `parts`, and gives each node its rows.
void take_cloud(Parts& parts, const std::string& part, const std::vector<node_t*>& nodes)
{
    // Not null, since `read_tree` passes only names that it found among the parts.
    const ITensor::pointer counts = take_part(parts, part);
    const std::string datapath = path_of(*counts);
    const std::vector<int> rows = one_for_each_node(*counts, nodes.size());
    // Must be taken before the arrays of layout 0, which would otherwise include it as an array.
    const ITensor::pointer mixed = take_part(parts, part + "/" + layout_part);
    const std::vector<int> layout_of =
        mixed ? one_for_each_node(*mixed, nodes.size()) : std::vector<int>(nodes.size(), 0);

    const std::string name = unescaped(part);
    std::map<int, LayoutReader> readers;
    for (size_t node = 0; node < nodes.size(); ++node) {
        const int layout = layout_of[node];
        // Row counts below -1 are refused. If layouts are given, a node must have both a layout
        // and rows or neither; without them, layout 0 is only assumed and says nothing about nodes
        // that have no cloud.
        if (rows[node] < none || (mixed && (layout < none || (layout == none) != (rows[node] == none)))) {
            raise<ValueError>("tensor \"%s\" gives node %d %d rows of layout %d", datapath, node, rows[node],
                              layout);
        }
        if (rows[node] == none) {
            continue;
        }
        // A layout's arrays are taken when its first node comes up. Those of a layout that no node
        // names stay in `parts` and are reported at the end.
        if (!readers.contains(layout)) {
            readers.try_emplace(layout, take_arrays(parts, part + "/" + layout_prefix(layout)), datapath);
        }
        nodes[node]->value.local_pcs().emplace(name, readers.at(layout).next(rows[node]));
    }
    for (const auto& [layout, reader] : readers) {
        reader.finish();
    }
}

/// Grows the tree below `root`, and returns its nodes in the order of the tensor.
std::vector<node_t*> grow(node_t& root, const ITensor& tensor)
{
    const std::vector<int> parents = as_integers(tensor);
    if (parents.empty() || parents.front() != none) {
        raise<ValueError>("tree \"%s\" must start with its root, whose parent is -1",
                          String::printable(path_of(tensor)));
    }
    // Node numbers are positions in this list, so parents must be in it before their children.
    std::vector<node_t*> nodes{&root};
    nodes.reserve(parents.size());
    // The level of the node before, counted from 1 at the root; it falls with each step up below.
    int level = 1;
    for (int node = 1; node < std::ssize(parents); ++node) {
        // In depth-first order, a parent is the node before or one of that node's ancestors.
        int parent = node - 1;
        // For the parents -1, 0, 1, 0, node 3 starts at node 2 and climbs over 1 to 0, so the
        // level goes from 3 to 1 and then to 2. Each step up leaves a level that an earlier node
        // added, so the whole loop takes linear time.
        while (parent != none && parent != parents[node]) {
            parent = parents[parent];
            --level;
        }
        // The climb went past the root. This also catches a second root, a parent that comes later
        // and one that is out of range.
        if (parent == none) {
            raise<ValueError>("tree \"%s\" is not in depth-first order: node %d has the parent %d",
                              String::printable(path_of(tensor)), node, parents[node]);
        }
        if (++level > max_levels) {
            raise<ValueError>("tree \"%s\" is too deep at node %d: it may have at most %d levels",
                              String::printable(path_of(tensor)), node, max_levels);
        }
        nodes.push_back(nodes[parent]->insert(false));
    }
    return nodes;
}

void expect_all_taken(const Parts& parts, const std::string& datapath)
{
    if (!parts.empty()) {
        raise<ValueError>("tensor \"%s/%s\" belongs to no point cloud of \"%s\"", datapath,
                          parts.begin()->first, datapath);
    }
}

std::unique_ptr<node_t> read_tree(const TensorIndex& index, const std::string& datapath)
{
    const ITensor::pointer top = index.get(datapath, "pctree");
    if (!top) {
        return nullptr;
    }
    auto root = std::make_unique<node_t>();
    const std::vector<node_t*> nodes = grow(*root, *top);

    // Uses the path of the tensor found, because `datapath` may be a pattern that matches it.
    Parts parts = index.parts(path_of(*top));
    std::vector<std::string> clouds;
    // The names are collected first, since `take_cloud` erases entries from `parts` and would
    // break this loop. A part without "/" is the row count of a cloud; everything deeper belongs
    // to one.
    for (const auto& [part, tensor] : parts) {
        if (part.find('/') == std::string::npos) {
            clouds.push_back(part);
        }
    }
    for (const std::string& part : clouds) {
        take_cloud(parts, part, nodes);
    }
    expect_all_taken(parts, path_of(*top));
    return root;
}

/// The path of the tensor that a lookup finds. Raises `ValueError` if it finds none.
std::string resolve(const TensorIndex& index, const std::string& datapath, const std::string& datatype)
{
    const ITensor::pointer top = index.get(datapath, datatype);
    if (!top) {
        raise<ValueError>("no tensor of datatype \"%s\" at \"%s\"", String::printable(datatype),
                          String::printable(datapath));
    }
    return path_of(*top);
}

} // namespace

// The tensor of parents also fixes the number of nodes, which `write` needs to fill up clouds that
// the last nodes lack.
ITensor::vector as_tensors(const node_t& root, const std::string& datapath)
{
    std::vector<int> parents;
    std::map<std::string, CloudWriter> clouds;
    flatten(root, none, parents, clouds);

    ITensor::vector tensors{make_tensor(Array(parents), datapath, "pctree")};
    for (auto& [name, cloud] : clouds) {
        cloud.write(parents.size(), datapath + "/" + escaped(name), tensors);
    }
    return tensors;
}

std::unique_ptr<node_t> as_pctree(const ITensor::vector& tensors, const std::string& datapath)
{
    return read_tree(TensorIndex(tensors), datapath);
}

std::unique_ptr<node_t> as_pctree(const ITensor::shared_vector& tensors, const std::string& datapath)
{
    return read_tree(TensorIndex(tensors), datapath);
}

ITensor::vector as_tensors(const Dataset& dataset, const std::string& datapath)
{
    ITensor::vector tensors;
    write_dataset(dataset, datapath, tensors);
    return tensors;
}

Dataset as_dataset(const TensorIndex& index, const std::string& datapath, bool missing_ok)
{
    // Only a dataset that is not there counts as missing. One that is found but has stray parts
    // still raises an error.
    if (missing_ok && !index.get(datapath, "pcdataset")) {
        return {};
    }
    const std::string path = resolve(index, datapath, "pcdataset");
    Parts parts = index.parts(path);
    // With an empty prefix this takes every part that lies directly below the path.
    Dataset dataset = take_arrays(parts, "");
    expect_all_taken(parts, path);
    return dataset;
}

ITensor::vector as_tensors(const PointGraph& graph, const std::string& datapath)
{
    ITensor::vector tensors{make_heading(datapath, "pcgraph")};
    write_dataset(graph.nodes(), datapath + "/nodes", tensors);
    write_dataset(graph.edges(), datapath + "/edges", tensors);
    return tensors;
}

PointGraph as_pointgraph(const TensorIndex& index, const std::string& datapath)
{
    // Resolved once, so that nodes and edges come from the same graph even if `datapath` is a
    // pattern that several match.
    const std::string path = resolve(index, datapath, "pcgraph");
    return PointGraph(as_dataset(index, path + "/nodes"), as_dataset(index, path + "/edges"));
}

} // namespace Ostrel::Aux::TensorDM
