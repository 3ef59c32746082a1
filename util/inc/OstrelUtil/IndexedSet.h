#pragma once

#include <cstddef>
#include <unordered_map>
#include <vector>

namespace Ostrel {

/// Numbers distinct values from 0, in the order of their first entry.
template <typename T>
struct IndexedSet {
    std::unordered_map<T, int> index;
    std::vector<T> collection;

    IndexedSet() = default;

    explicit IndexedSet(const std::vector<T>& values)
    {
        for (const T& value : values) {
            (*this)(value);
        }
    }

    /// The value's position; it is entered if it is new.
    int operator()(const T& value)
    {
        const auto [entry, is_new] = index.try_emplace(value, static_cast<int>(collection.size()));
        if (is_new) {
            collection.push_back(value);
        }
        return entry->second;
    }

    /// The value's position, or -1.
    int get(const T& value) const
    {
        const auto found = index.find(value);
        return found == index.end() ? -1 : found->second;
    }

    size_t size() const { return collection.size(); }
};

} // namespace Ostrel
