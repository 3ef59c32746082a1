/*
 * Collects the point clouds of one name from a node and the nodes below it into views, and caches
 * each view by its scope. A lookup compares scopes, and on a miss a new view can be filled by
 * walking the tree from the value's own node. The cache is true only while the tree below that
 * node is unchanged, so moving a value, or adding or removing deeper nodes, drops the views.
 */
#include "OstrelUtil/PointTree.h"

#include <boost/container_hash/hash.hpp>

#include <limits>
#include <ostream>

namespace Ostrel::PointCloud::Tree {

namespace {

// Depth first, each node before its children. `levels` counts the node itself: 1 visits it alone,
// 2 adds its children.
void gather(node_t& node, size_t levels, ScopedBase& view)
{
    if (node.value.local_pcs().contains(view.scope().pcname)) {
        view.append(&node);
    }
    if (levels > 1) {
        for (node_t* child : node.children()) {
            gather(*child, levels - 1, view);
        }
    }
}

} // namespace

size_t Scope::hash() const
{
    size_t seed = 0;
    boost::hash_combine(seed, pcname);
    boost::hash_combine(seed, coords);
    boost::hash_combine(seed, depth);
    return seed;
}

std::ostream& operator<<(std::ostream& out, const Scope& scope)
{
    out << "<Scope \"" << scope.pcname << "\"";
    for (const std::string& name : scope.coords) {
        out << " " << name;
    }
    return out << " depth=" << scope.depth << ">";
}

void ScopedBase::append(node_t* node)
{
    // Relies on `gather` having checked that the name is there. Clouds and nodes grow together, so
    // the same index means the same node in both.
    m_pcs.push_back(node->value.local_pcs().at(m_scope.pcname));
    m_nodes.push_back(node);
    m_npoints += m_pcs.back().size_major();
}

std::vector<Dataset::selection_t> ScopedBase::selections() const
{
    std::vector<Dataset::selection_t> all;
    all.reserve(m_pcs.size());
    for (const Dataset& cloud : m_pcs) {
        // An empty cloud still gets an entry, which keeps the selections in step with the nodes.
        all.push_back(cloud.empty() ? Dataset::selection_t() : cloud.selection(m_scope.coords));
    }
    return all;
}

Points::Points(Points&& other) : Faced(std::move(other)), m_lpcs(std::move(other.m_lpcs))
{
    other.drop_views();
}

Points& Points::operator=(Points&& other)
{
    drop_views();
    other.drop_views();
    // The clouds first, since a facade may read them as it is attached.
    m_lpcs = std::move(other.m_lpcs);
    Faced::operator=(std::move(other));
    return *this;
}

bool Points::on_insert(const path_type& path)
{
    // The node that moves takes its subtree along, so its own views stay true.
    if (path.size() > 1) {
        drop_views();
    }
    return true;
}

bool Points::on_remove(const path_type& path)
{
    return Points::on_insert(path);
}

ScopedBase* Points::find_view(const Scope& scope) const
{
    for (const auto& view : m_scoped) {
        if (view->scope() == scope) {
            return view.get();
        }
    }
    return nullptr;
}

ScopedBase& Points::init(std::unique_ptr<ScopedBase> view) const
{
    const Scope& scope = view->scope();
    if (!m_node) {
        raise<LogicError>("a view of %s needs a value that is in a tree node", scope);
    }
    // A depth of 0 means no limit. Gathering comes before the erase, so if it throws, the cached
    // view survives.
    gather(*m_node, scope.depth == 0 ? std::numeric_limits<size_t>::max() : scope.depth, *view);
    // An older view of an equal scope is destroyed here, and references to it die with it.
    std::erase_if(m_scoped, [&](const auto& cached) { return cached->scope() == scope; });
    return *m_scoped.emplace_back(std::move(view));
}

} // namespace Ostrel::PointCloud::Tree
