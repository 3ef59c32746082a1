#pragma once

#include "OstrelUtil/Exceptions.h"
#include "OstrelUtil/NaryTreeNotified.h"

#include <memory>
#include <typeinfo>
#include <utility>
#include <vector>

namespace Ostrel::NaryTree {

/// A typed view of one node, owned by the node's value.
template <typename Value>
class Facade : public Notified<Value> {
public:
    using node_type = Node<Value>;
    using node_ptr = std::unique_ptr<node_type>;

    void on_construct(node_type* node) override { m_node = node; }

    /// Null until the facade is attached to a value that is in a node.
    node_type* node() { return m_node; }
    const node_type* node() const { return m_node; }

protected:
    /// The facade of the node's parent, made if it has none. Null without a parent, or if it is not a T.
    template <typename T>
    T* parent_facade() const
    {
        return m_node && m_node->parent ? m_node->parent->value.template facade<T>() : nullptr;
    }

    node_type* m_node = nullptr;
};

/// The base of a `Value` that can hold a facade.
template <typename Value>
class Faced : public Facade<Value> {
public:
    using node_type = Node<Value>;
    using facade_type = Facade<Value>;
    using facade_ptr = std::unique_ptr<facade_type>;

    Faced() = default;
    Faced(Faced&&) = default;

    /// Takes the other's facade, and stays in its own node.
    Faced& operator=(Faced&& other)
    {
        set_facade(std::move(other.m_facade));
        return *this;
    }

    void notify(node_type* node, Action action) override
    {
        facade_type::notify(node, action);
        if (m_facade) {
            m_facade->notify(node, action);
        }
    }

    /// Null if there is none.
    facade_type* facade() { return m_facade.get(); }
    const facade_type* facade() const { return m_facade.get(); }

    /// Replaces the facade. If the new one raises as it learns its node, it is dropped and nothing changes.
    void set_facade(facade_ptr facade) { attach(std::move(facade)); }

    /// The facade, made if there is none. Null if the one that is held is not a T.
    template <typename T>
    T* facade()
    {
        return facade_as<T>();
    }
    template <typename T>
    const T* facade() const
    {
        return facade_as<T>();
    }

private:
    void attach(facade_ptr facade) const
    {
        if (facade && this->m_node) {
            facade->notify(this->m_node, constructed);
        }
        m_facade = std::move(facade);
    }

    template <typename T>
    T* facade_as() const
    {
        if (!m_facade) {
            attach(std::make_unique<T>());
        }
        facade_type* const held = m_facade.get();
        // Asked once for each point that a search finds, so the usual case is spared the dynamic cast.
        return typeid(*held) == typeid(T) ? static_cast<T*>(held) : dynamic_cast<T*>(held);
    }

    mutable facade_ptr m_facade;
};

/// A facade whose node's children all have a facade of type `Child`.
///
/// Its caches follow the changes that are made through it, but not those made on the nodes directly. All but
/// `nchildren` need a facade that has a node.
template <typename Child, typename Value>
class FacadeParent : public Facade<Value> {
public:
    using child_type = Child;
    using children_type = std::vector<Child*>;
    using node_type = Node<Value>;
    using node_ptr = std::unique_ptr<node_type>;

    /// In child order, made where missing. Raises `TypeError` if a child has a facade of another type. The
    /// list is emptied when the children change: copy it to walk it meanwhile.
    children_type& children() { return cached_children(); }
    const children_type& children() const { return cached_children(); }

    size_t nchildren() const { return this->m_node ? this->m_node->nchildren() : 0; }

    /// Appends a node with an empty value. If a `Child` refuses such a node, none is left behind.
    Child& make_child(bool notify_value = true)
    {
        invalidate_children();
        node_type* const node = this->m_node->insert(notify_value);
        try {
            return *node->value.template facade<Child>();
        } catch (...) {
            this->m_node->remove(node, notify_value);
            throw;
        }
    }

    /// Moves all of the other's children, in their order, behind ours.
    void take_children(FacadeParent& other, bool notify_value = true)
    {
        invalidate_children();
        other.invalidate_children();
        this->m_node->take_children(*other.m_node, notify_value);
    }

    /// Dropping the result destroys the child's node and `child` with it.
    node_ptr remove_child(Child& child, bool notify_value = true)
    {
        invalidate_children();
        return this->m_node->remove(child.node(), notify_value);
    }

    /// Drops all that is cached about the children. A facade with caches of its own extends it.
    virtual void invalidate_children() { m_children.clear(); }

private:
    children_type& cached_children() const
    {
        if (m_children.empty()) {
            m_children = gather_children();
        }
        return m_children;
    }

    children_type gather_children() const
    {
        children_type facades;
        facades.reserve(nchildren());
        for (node_type* node : this->m_node->children()) {
            Child* const child = node->value.template facade<Child>();
            if (!child) {
                raise<TypeError>("type mismatch in facade tree node");
            }
            facades.push_back(child);
        }
        return facades;
    }

    mutable children_type m_children;
};

} // namespace Ostrel::NaryTree
