#pragma once

#include <algorithm>
#include <cstddef>
#include <memory>
#include <type_traits>
#include <vector>

namespace Ostrel {

/// Hands out memory from large blocks, and frees it only all at once, at the end of its own life.
class Arena {
public:
    void* allocate(size_t size, size_t alignment)
    {
        if (!std::align(alignment, size, m_free, m_room)) {
            m_room = std::max(size, block_size);
            m_free = m_blocks.emplace_back(std::make_unique_for_overwrite<std::byte[]>(m_room)).get();
        }
        void* const place = m_free;
        m_free = static_cast<std::byte*>(place) + size;
        m_room -= size;
        return place;
    }

private:
    /// Small enough that the heap reuses a freed block, and doesn't hand it back to the system.
    static constexpr size_t block_size = 32 * 1024;

    std::vector<std::unique_ptr<std::byte[]>> m_blocks;
    void* m_free = nullptr;
    size_t m_room = 0;
};

/// Gives a node-based container that only grows an arena of its own, so that its nodes lie side by side.
template <typename T>
class ArenaAllocator {
public:
    using value_type = T;
    using propagate_on_container_swap = std::true_type;

    ArenaAllocator() : m_arena(std::make_shared<Arena>()) {}

    // An allocator must stay usable after a move, so it is only ever copied.
    ArenaAllocator(const ArenaAllocator&) = default;
    ArenaAllocator& operator=(const ArenaAllocator&) = default;

    template <typename U>
    ArenaAllocator(const ArenaAllocator<U>& other) : m_arena(other.m_arena)
    {
    }

    ArenaAllocator select_on_container_copy_construction() const { return {}; }

    T* allocate(size_t count)
    {
        static_assert(alignof(T) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__);
        return static_cast<T*>(m_arena->allocate(count * sizeof(T), alignof(T)));
    }
    void deallocate(T* /*place*/, size_t /*count*/) {}

    bool operator==(const ArenaAllocator&) const = default;

private:
    template <typename U>
    friend class ArenaAllocator;

    std::shared_ptr<Arena> m_arena;
};

} // namespace Ostrel
