#pragma once

#include "OstrelUtil/NFKDVec.h"
#include "OstrelUtil/NaryTreeFacade.h"
#include "OstrelUtil/PointCloudDataset.h"

#include <iosfwd>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Ostrel::PointCloud::Tree {

/// Picks the clouds of one name from a subtree, and the arrays of theirs that serve as coordinates.
struct Scope {
    std::string pcname;
    std::vector<std::string> coords;
    /// The number of levels, the subtree's top node being the first; 0 for all.
    size_t depth = 0;

    size_t hash() const;
    bool operator==(const Scope&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Scope& scope);

class Points;
using node_t = NaryTree::Node<Points>;
using named_pointclouds_t = std::map<std::string, Dataset>;

/// The nodes of a subtree that hold a scope's cloud, depth first, with those clouds as they were then.
///
/// `weak_from_this` tells whoever keeps results from a cached view when that view has been dropped.
class ScopedBase : public std::enable_shared_from_this<ScopedBase> {
public:
    explicit ScopedBase(Scope scope) : m_scope(std::move(scope)) {}
    virtual ~ScopedBase() = default;

    /// The node must hold the scope's cloud.
    virtual void append(node_t* node);

    const Scope& scope() const { return m_scope; }
    const std::vector<node_t*>& nodes() const { return m_nodes; }
    /// One for each node.
    const std::vector<Dataset>& pcs() const { return m_pcs; }
    size_t npoints() const { return m_npoints; }

    /// For each node, its coordinate arrays; none for a cloud without any array. Raises `ValueError` if a
    /// cloud has arrays but lacks one of these.
    std::vector<Dataset::selection_t> selections() const;

private:
    Scope m_scope;
    std::vector<node_t*> m_nodes;
    std::vector<Dataset> m_pcs;
    size_t m_npoints = 0;
};

/// A view with a k-d tree, whose block k holds the points of node k.
template <typename ElementType>
class ScopedView : public ScopedBase {
public:
    using nfkd_t = NFKDVec::Tree<ElementType>;
    using ScopedBase::ScopedBase;

    /// Made on first use, or anew if `force` is set. Raises `ValueError` for unfit coordinate arrays.
    nfkd_t& kd(bool force = false) { return cached_kd(force); }
    const nfkd_t& kd(bool force = false) const { return cached_kd(force); }

    /// Throws `std::out_of_range` beyond the last point.
    node_t* node_with_point(size_t index) { return nodes().at(kd().major_index(index)); }
    const node_t* node_with_point(size_t index) const { return nodes().at(kd().major_index(index)); }

private:
    nfkd_t& cached_kd(bool force) const
    {
        if (force || !m_nfkd) {
            auto tree = std::make_unique<nfkd_t>(scope().coords.size());
            tree->reserve(npoints());
            for (const Dataset& cloud : pcs()) {
                tree->append(cloud, scope().coords);
            }
            m_nfkd = std::move(tree);
        }
        return *m_nfkd;
    }

    mutable std::unique_ptr<nfkd_t> m_nfkd;
};

/// The value of a node of a point-cloud tree: the node's own clouds, and cached views of its subtree.
class Points : public NaryTree::Faced<Points> {
public:
    using node_t = Tree::node_t;
    using node_ptr = std::unique_ptr<node_t>;

    Points() = default;
    explicit Points(named_pointclouds_t pcs) : m_lpcs(std::move(pcs)) {}

    // The views, which belong to a place in a tree, are not moved.
    Points(Points&& other);
    Points& operator=(Points&& other);

    /// Changing them leaves the cached views, here and above, as they are.
    named_pointclouds_t& local_pcs() { return m_lpcs; }
    const named_pointclouds_t& local_pcs() const { return m_lpcs; }

    /// Made on first use. It lives until a node enters or leaves the subtree.
    template <typename ElementType = double>
    ScopedView<ElementType>& scoped_view(const Scope& scope)
    {
        return cached_view<ScopedView<ElementType>>(scope);
    }
    template <typename ElementType = double>
    const ScopedView<ElementType>& scoped_view(const Scope& scope) const
    {
        return cached_view<ScopedView<ElementType>>(scope);
    }

    /// The cached view, or null.
    const ScopedBase* get_scoped(const Scope& scope) const { return find_view(scope); }

    void drop_views() { m_scoped.clear(); }

    bool on_insert(const path_type& path) override;
    bool on_remove(const path_type& path) override;

private:
    template <typename View>
    View& cached_view(const Scope& scope) const
    {
        ScopedBase* view = find_view(scope);
        if (!view || typeid(*view) != typeid(View)) {
            view = &init(std::make_unique<View>(scope));
        }
        return static_cast<View&>(*view);
    }

    ScopedBase* find_view(const Scope& scope) const;

    /// Fills the new view from the subtree and caches it, in place of any other of its scope.
    ScopedBase& init(std::unique_ptr<ScopedBase> view) const;

    named_pointclouds_t m_lpcs;
    // Most nodes have no view and the others one, so a list is smaller and faster than a hash map.
    mutable std::vector<std::shared_ptr<ScopedBase>> m_scoped;
};

} // namespace Ostrel::PointCloud::Tree
