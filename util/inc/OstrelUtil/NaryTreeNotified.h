#pragma once

#include "OstrelUtil/NaryTree.h"

#include <utility>
#include <vector>

namespace Ostrel::NaryTree {

/// The base of a node's `Value`, and of its facade, that hears what happens to the node and below it.
template <typename Value>
class Notified {
public:
    using node_type = Node<Value>;
    /// From the node that is inserted or removed up to the node whose value is told.
    using path_type = std::vector<node_type*>;

    virtual ~Notified() = default;

    virtual void on_construct(node_type* /*node*/) {}

    /// Called after the insertion. False keeps the news from the ancestors.
    virtual bool on_insert(const path_type& /*path*/) { return true; }

    /// Called before the removal. False keeps the news from the ancestors.
    virtual bool on_remove(const path_type& /*path*/) { return true; }

    virtual void notify(node_type* node, Action action)
    {
        switch (action) {
        case constructed:
            on_construct(node);
            break;
        case inserted:
            propagate_insert_(path_from(node));
            break;
        case removing:
            propagate_remove_(path_from(node));
            break;
        }
    }

    void propagate_insert_(path_type path) { climb(path, &Notified::on_insert); }
    void propagate_remove_(path_type path) { climb(path, &Notified::on_remove); }

private:
    static path_type path_from(node_type* node)
    {
        constexpr size_t usual_depth = 4;
        path_type path;
        path.reserve(usual_depth);
        path.push_back(node);
        return path;
    }

    void climb(path_type& path, bool (Notified::*handler)(const path_type&))
    {
        Notified* listener = this;
        while ((listener->*handler)(path) && path.back()->parent) {
            path.push_back(path.back()->parent);
            listener = &path.back()->value;
        }
    }
};

} // namespace Ostrel::NaryTree
