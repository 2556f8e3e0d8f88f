// A stack kept in chunks of a fixed number of entries: pushing never moves the
// entries already there, and no single block outgrows the allocator's small
// heap (a model's history, which may reach millions of transactions and is
// dropped and refilled whole, would otherwise regrow one ever larger array).
// Room for the next push is made apart from the push, so that a caller can
// make it before a change and push afterwards without a failure in between.
#pragma once

#include <cassert>
#include <cstddef>
#include <memory>
#include <new>
#include <utility>
#include <vector>

namespace rz::zero::detail {

template <class T, std::size_t ChunkSize = 128>
class ChunkedStack {
public:
    ChunkedStack() = default;
    ChunkedStack(const ChunkedStack&) = delete;
    ChunkedStack& operator=(const ChunkedStack&) = delete;
    ~ChunkedStack() { clear(); }

    bool empty() const noexcept { return m_size == 0; }
    std::size_t size() const noexcept { return m_size; }

    /// Room for one more push (strong guarantee); pushing then cannot fail.
    void reserveOne() {
        if (m_size < m_chunks.size() * ChunkSize) return;
        m_chunks.reserve(m_chunks.size() + 1);
        m_chunks.push_back(std::make_unique<Chunk>());
    }
    /// Pushes into room made by reserveOne.
    void push(T&& value) noexcept {
        assert(m_size < m_chunks.size() * ChunkSize && "push without room");
        ::new (slot(m_size)) T(std::move(value));
        ++m_size;
    }
    T& back() noexcept { return *std::launder(reinterpret_cast<T*>(slot(m_size - 1))); }
    const T& back() const noexcept { return *std::launder(reinterpret_cast<const T*>(slot(m_size - 1))); }
    void pop() noexcept {
        back().~T();
        --m_size;
    }
    /// Empty again; the chunks go too, but for the first.
    void clear() noexcept {
        while (m_size) pop();
        if (m_chunks.size() > 1) m_chunks.resize(1);
    }

private:
    struct Chunk {
        alignas(T) std::byte bytes[ChunkSize * sizeof(T)];
    };
    std::byte* slot(std::size_t i) const noexcept {
        return m_chunks[i / ChunkSize]->bytes + (i % ChunkSize) * sizeof(T);
    }

    std::vector<std::unique_ptr<Chunk>> m_chunks;
    std::size_t m_size = 0;
};

}  // namespace rz::zero::detail
