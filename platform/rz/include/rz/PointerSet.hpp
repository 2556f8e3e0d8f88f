// Sets of pointers in one open-addressed table: no block per member, so that a
// table of every element a model made costs a few bytes per element instead of
// a node each, and a transaction's table of the elements it created leaves no
// freed node beside each of them when it ends. Linear probing over a
// power-of-two table kept at most half full (tombstones included).
// `PointerSet` compares members by address only and never reads them;
// `KeyedPointerSet` finds members by a key that each member carries (a model's
// elements by their UUID), reading the members it probes. Neither owns its
// members.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>

namespace rz::zero::detail {

/// The table both sets share. `Keys` gives `hash(const T*)` of a member and
/// `key(const T*)` of a member, `hashKey(key)`, and `same(key, key)`; the
/// address set's keys are the addresses themselves.
template <class T, class Keys>
class OpenTable {
public:
    using Key = typename Keys::Key;

    OpenTable() = default;
    OpenTable(const OpenTable&) = delete;
    OpenTable& operator=(const OpenTable&) = delete;

    std::size_t size() const noexcept { return m_size; }
    bool empty() const noexcept { return m_size == 0; }
    /// The slots it holds, taken or not: what it keeps when cleared.
    std::size_t capacity() const noexcept { return m_capacity; }

    /// The member with key `k`, or null.
    T* find(const Key& k) const noexcept {
        if (m_size == 0) return nullptr;
        for (std::size_t i = slotOf(Keys::hashKey(k));; i = next(i)) {
            T* m = m_slots[i];
            if (m == nullptr) return nullptr;
            if (m != tombstone() && Keys::same(Keys::key(m), k)) return m;
        }
    }
    /// Adds `p` (not null), whose key no member has; may allocate a larger
    /// table (strong guarantee).
    void insertNew(T* p) {
        if (!hasRoomFor(1)) rehash(m_capacity == 0 ? 16 : grownCapacity());
        place(p);
        ++m_size;
    }
    /// Puts `p` in the place of the member with the same key, if there is
    /// one, and answers it (null when `p` was added); never allocates then.
    T* replace(T* p) noexcept {
        if (m_capacity == 0) return nullptr;
        const Key& k = Keys::key(p);
        for (std::size_t i = slotOf(Keys::hashKey(k));; i = next(i)) {
            T* m = m_slots[i];
            if (m == nullptr) return nullptr;
            if (m != tombstone() && Keys::same(Keys::key(m), k)) {
                m_slots[i] = p;
                return m;
            }
        }
    }
    /// Room for `more` further members, so that adding as many cannot fail
    /// (strong guarantee).
    void reserve(std::size_t more) {
        if (!hasRoomFor(more))
            rehash(std::bit_ceil(std::max<std::size_t>(2 * (m_size + m_tombstones + more), 16)));
    }
    /// Removes the member with key `k`, if any, and answers it; never allocates.
    T* erase(const Key& k) noexcept {
        if (m_capacity == 0) return nullptr;
        for (std::size_t i = slotOf(Keys::hashKey(k));; i = next(i)) {
            T* m = m_slots[i];
            if (m == nullptr) return nullptr;
            if (m != tombstone() && Keys::same(Keys::key(m), k)) {
                m_slots[i] = tombstone();
                --m_size;
                ++m_tombstones;
                return m;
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
    std::size_t next(std::size_t i) const noexcept { return (i + 1) & (m_capacity - 1); }
    std::size_t slotOf(std::uint64_t hash) const noexcept {
        // Fibonacci hashing: the top bits of the product mix every bit of the hash.
        return static_cast<std::size_t>((hash * 0x9E3779B97F4A7C15ull) >> 32) & (m_capacity - 1);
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
        std::size_t i = slotOf(Keys::hash(p));
        while (m_slots[i] != nullptr && m_slots[i] != tombstone()) i = next(i);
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

template <class T>
struct AddressKeys {
    using Key = const T*;
    static const T* key(const T* p) noexcept { return p; }
    static std::uint64_t hash(const T* p) noexcept { return hashKey(p); }
    static std::uint64_t hashKey(const T* p) noexcept {
        // The low bits of an address are alignment only; the table's mixing
        // takes care of that.
        return static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(p));
    }
    static bool same(const T* a, const T* b) noexcept { return a == b; }
};

/// Pointers compared by address; members are never read.
template <class T>
class PointerSet {
public:
    std::size_t size() const noexcept { return m_table.size(); }
    bool empty() const noexcept { return m_table.empty(); }
    std::size_t capacity() const noexcept { return m_table.capacity(); }
    /// Whether `p` is a member; `p` is compared, never read.
    bool contains(const T* p) const noexcept { return p && m_table.find(p); }
    /// Adds `p` (not null); may allocate a larger table (strong guarantee).
    void insert(T* p) {
        if (!contains(p)) m_table.insertNew(p);
    }
    /// Room for `more` further members, so that inserting as many cannot fail
    /// (strong guarantee).
    void reserve(std::size_t more) { m_table.reserve(more); }
    /// Removes `p` if it is a member; never allocates.
    void erase(const T* p) noexcept {
        if (p) m_table.erase(p);
    }
    template <class F>
    void forEach(F&& f) const {
        m_table.forEach(std::forward<F>(f));
    }
    void clear() noexcept { m_table.clear(); }

private:
    OpenTable<T, AddressKeys<T>> m_table;
};

/// Members found by the key each carries, `Keys` as for OpenTable; the set
/// reads every member it probes, so members must outlive their membership.
template <class T, class Keys>
using KeyedPointerSet = OpenTable<T, Keys>;

}  // namespace rz::zero::detail
