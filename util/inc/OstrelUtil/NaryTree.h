#pragma once

#include <cstddef>
#include <iterator>
#include <list>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

namespace Ostrel::NaryTree {

/// What has just happened, or for `removing` is about to happen, to a node.
enum Action { constructed = 0, inserted = 1, removing = 2 };

/// A node of a tree. It owns its value and its children, which keep their order of insertion.
///
/// The value is told what happens to its node through `notify(Node*, Action)`; see `Notified`. Pass false for
/// `notify_value` only while nothing in the tree has cached anything, as when it is first built.
template <typename Value>
class Node {
public:
    using value_type = Value;
    using owned_ptr = std::unique_ptr<Node>;
    using nursery_type = std::list<owned_ptr>;
    using sibling_iter = typename nursery_type::iterator;

    Value value;
    /// Null at the root.
    Node* parent = nullptr;

    Node() : value() { value.notify(this, constructed); }
    explicit Node(const Value& initial) : value(initial) { value.notify(this, constructed); }
    explicit Node(Value&& initial) : value(std::move(initial)) { value.notify(this, constructed); }

    // The value and the children point back to this node.
    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;

    /// Makes `node` the last child, taking it from its parent if it has one, and returns it. It must not be
    /// this node or one of its ancestors.
    Node* insert(owned_ptr node, bool notify_value = true)
    {
        if (!node) {
            throw std::runtime_error("NaryTree::Node insert on null node");
        }
        if (node->parent) {
            // Its parent is its true owner.
            Node* const moving = node.release();
            node = moving->parent->remove(moving, notify_value);
        }
        Node* const child = nursery_.emplace_back(std::move(node)).get();
        child->parent = this;
        child->sibling_ = std::prev(nursery_.end());
        if (notify_value) {
            child->value.notify(child, inserted);
        }
        return child;
    }

    Node* insert(Node* node, bool notify_value = true) { return insert(owned_ptr(node), notify_value); }
    Node* insert(bool notify_value = true) { return insert(std::make_unique<Node>(), notify_value); }
    Node* insert(const Value& initial, bool notify_value = true)
    {
        return insert(std::make_unique<Node>(initial), notify_value);
    }
    Node* insert(Value&& initial, bool notify_value = true)
    {
        return insert(std::make_unique<Node>(std::move(initial)), notify_value);
    }

    /// Hands the child over to the caller. Null for the end iterator.
    owned_ptr remove(sibling_iter place, bool notify_value = true)
    {
        if (place == nursery_.end()) {
            return nullptr;
        }
        if (notify_value) {
            (*place)->value.notify(place->get(), removing);
        }
        owned_ptr child = std::move(*place);
        nursery_.erase(place);
        child->parent = nullptr;
        child->sibling_ = nursery_.end();
        return child;
    }

    /// Null, and nothing changes, if `child` is not a child of this node.
    owned_ptr remove(const Node* child, bool notify_value = true)
    {
        return remove(find(child), notify_value);
    }

    /// The child's place, or the end iterator, in constant time.
    sibling_iter find(const Node* child)
    {
        return child && child->parent == this ? child->sibling_ : nursery_.end();
    }

    nursery_type remove_children(bool notify_value = true)
    {
        nursery_type orphans;
        while (!nursery_.empty()) {
            orphans.push_back(remove(nursery_.begin(), notify_value));
        }
        return orphans;
    }

    /// Leaves `orphans` empty.
    void adopt_children(nursery_type& orphans, bool notify_value = true)
    {
        for (; !orphans.empty(); orphans.pop_front()) {
            insert(std::move(orphans.front()), notify_value);
        }
    }

    /// Moves all of the other's children, in their order, behind ours.
    void take_children(Node& other, bool notify_value = true)
    {
        nursery_type orphans = other.remove_children(notify_value);
        adopt_children(orphans, notify_value);
    }

    size_t nchildren() const { return nursery_.size(); }
    std::vector<Node*> children() { return child_pointers<Node>(); }
    std::vector<const Node*> children() const { return child_pointers<const Node>(); }

private:
    template <typename Pointee>
    std::vector<Pointee*> child_pointers() const
    {
        std::vector<Pointee*> pointers;
        pointers.reserve(nursery_.size());
        for (const owned_ptr& child : nursery_) {
            pointers.push_back(child.get());
        }
        return pointers;
    }

    /// This node's place among its parent's children; meaningless at the root.
    sibling_iter sibling_;
    nursery_type nursery_;
};

} // namespace Ostrel::NaryTree
