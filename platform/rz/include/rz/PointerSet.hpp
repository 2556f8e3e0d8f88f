// A set of pointers in one open-addressed table: no block per member, so that a
// table of every element a model made costs a few bytes per element instead of
// a node each, and a transaction's table of the elements it created leaves no
// freed node beside each of them when it ends. Linear probing over a
// power-of-two table kept at most half full (tombstones included); members are
// compared by address only, never read.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace rz::zero::detail {

template <class T>
class PointerSet {
public:
    PointerSet() = default;
    PointerSet(const PointerSet&) = delete;
    PointerSet& operator=(const PointerSet&) = delete;

    std::size_t size() const noexcept { return m_size; }
    bool empty() const noexcept { return m_size == 0; }
    /// The slots it holds, taken or not: what it keeps when cleared.
    std::size_t capacity() const noexcept { return m_capacity; }

    /// Whether `p` is a member; `p` is compared, never read.
    bool contains(const T* p) const noexcept {
        if (!p || m_capacity == 0) return false;
        for (std::size_t i = slotOf(p);; i = (i + 1) & (m_capacity - 1)) {
            if (m_slots[i] == p) return true;
            if (m_slots[i] == nullptr) return false;
        }
    }
    /// Adds `p` (not null); may allocate a larger table (strong guarantee).
    void insert(T* p) {
        if (contains(p)) return;
        if (!hasRoomFor(1)) rehash(m_capacity == 0 ? 16 : grownCapacity());
        place(p);
        ++m_size;
    }
    /// Room for `more` further members, so that inserting as many cannot fail
    /// (strong guarantee).
    void reserve(std::size_t more) {
        if (!hasRoomFor(more))
            rehash(std::bit_ceil(std::max<std::size_t>(2 * (m_size + m_tombstones + more), 16)));
    }
    /// Removes `p` if it is a member; never allocates.
    void erase(const T* p) noexcept {
        if (!p || m_capacity == 0) return;
        for (std::size_t i = slotOf(p);; i = (i + 1) & (m_capacity - 1)) {
            if (m_slots[i] == nullptr) return;
            if (m_slots[i] == p) {
                m_slots[i] = tombstone();
                --m_size;
                ++m_tombstones;
                return;
            }
        }
    }
    /// Calls `f` with every member.
    template <class F>
    void forEach(F&& f) const {
        for (std::size_t i = 0; i < m_capacity; ++i)
            if (m_slots[i] && m_slots[i] != tombstone()) f(m_slots[i]);
    }
    /// Empty again, keeping its table.
    void clear() noexcept {
        if (m_size + m_tombstones == 0) return;
        std::fill_n(m_slots.get(), m_capacity, nullptr);
        m_size = m_tombstones = 0;
    }

private:
    static T* tombstone() noexcept { return reinterpret_cast<T*>(alignof(std::max_align_t)); }
    std::size_t slotOf(const T* p) const noexcept {
        // Fibonacci hashing of the address; its low bits are alignment only.
        const auto bits = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(p));
        return static_cast<std::size_t>((bits * 0x9E3779B97F4A7C15ull) >> 32) & (m_capacity - 1);
    }
    /// The table stays at most half full, tombstones included.
    bool hasRoomFor(std::size_t more) const noexcept {
        return 2 * (m_size + m_tombstones + more) <= m_capacity;
    }
    std::size_t grownCapacity() const noexcept {
        // Mostly tombstones: the same size, swept.
        return 4 * m_size >= m_capacity ? 2 * m_capacity : m_capacity;
    }
    void place(T* p) noexcept {
        std::size_t i = slotOf(p);
        while (m_slots[i] != nullptr && m_slots[i] != tombstone()) i = (i + 1) & (m_capacity - 1);
        if (m_slots[i] == tombstone()) --m_tombstones;
        m_slots[i] = p;
    }
    void rehash(std::size_t capacity) {
        std::unique_ptr<T*[]> old = std::move(m_slots);
        const std::size_t oldCapacity = m_capacity;
        try {
            m_slots = std::make_unique<T*[]>(capacity);  // zeroed
        } catch (...) {
            m_slots = std::move(old);
            throw;
        }
        m_capacity = capacity;
        m_tombstones = 0;
        for (std::size_t i = 0; i < oldCapacity; ++i)
            if (old[i] && old[i] != tombstone()) place(old[i]);
    }

    std::unique_ptr<T*[]> m_slots;
    std::size_t m_capacity = 0;
    std::size_t m_size = 0;
    std::size_t m_tombstones = 0;
};

}  // namespace rz::zero::detail
