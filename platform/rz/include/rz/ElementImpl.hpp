// Reference-counted base of every framework object held by a handle: elements,
// meta objects and models. The count deletes at zero; the validity flag beside it
// is set and cleared by the framework only.
#pragma once

#include "rz/Fwd.hpp"

#include <boost/uuid/uuid.hpp>

#include <atomic>
#include <cstdint>

namespace rz::zero {

class ElementImpl {
public:
    /// Stored into the count by a destructor before it releases anything, so a
    /// late addRef/removeRef during destruction cannot resurrect or re-delete.
    static constexpr std::int32_t REFCOUNT_DELETING = INT32_MIN / 2;

    /// Global invalidation hook: called by elements that own a collection when
    /// they are invalidated, with the element and that collection.
    using InvalidationCallback = void (*)(ElementImpl* element, AbstractOwnedCollection* collection);
    static std::atomic<InvalidationCallback> m_callback;

    ElementImpl(const ElementImpl&) = delete;
    ElementImpl& operator=(const ElementImpl&) = delete;

    void addRef() const noexcept { m_refCount.fetch_add(1, std::memory_order_relaxed); }
    /// Gives one reference back; the last one deletes the object.
    virtual void removeRef() const noexcept;
    /// Takes a reference only while the object is alive (count above zero).
    bool tryAddRef() const noexcept {
        std::int32_t n = m_refCount.load(std::memory_order_relaxed);
        while (n > 0)
            if (m_refCount.compare_exchange_weak(n, n + 1, std::memory_order_acq_rel)) return true;
        return false;
    }

    bool isValid() const noexcept { return m_state.load(std::memory_order_acquire) != 0; }
    std::int32_t refCount() const noexcept { return m_refCount.load(std::memory_order_acquire); }

    /// A fresh random (version 4) UUID.
    static boost::uuids::uuid generateNewUuid();

protected:
    ElementImpl() = default;
    virtual ~ElementImpl();

    /// Marks the count as deleting (sequentially consistent, followed by a fence).
    void markDeleting() noexcept;
    void setValid(bool valid) noexcept { m_state.store(valid ? 1 : 0, std::memory_order_release); }

private:
    mutable std::atomic<std::int32_t> m_refCount{0};
    std::atomic<std::uint8_t> m_state{1};

    friend class ModelElement;
    friend class Model;
};

/// A counted reference to a framework object: copying adds a reference,
/// destroying gives it back. Identity comparison.
template <class ImplT>
class CountedHandle {
public:
    CountedHandle() noexcept = default;
    /// Takes a new reference on `impl` (when not null).
    explicit CountedHandle(ImplT* impl) noexcept : m_impl(impl) {
        if (m_impl) m_impl->addRef();
    }
    CountedHandle(const CountedHandle& o) noexcept : CountedHandle(o.m_impl) {}
    CountedHandle(CountedHandle&& o) noexcept : m_impl(o.m_impl) { o.m_impl = nullptr; }
    CountedHandle& operator=(CountedHandle o) noexcept {
        std::swap(m_impl, o.m_impl);
        return *this;
    }
    ~CountedHandle() {
        if (m_impl) m_impl->removeRef();
    }

    ImplT* getImpl() const noexcept { return m_impl; }
    ImplT* operator->() const noexcept { return m_impl; }
    explicit operator bool() const noexcept { return m_impl && m_impl->isValid(); }
    void reset() noexcept { CountedHandle().swap(*this); }
    void swap(CountedHandle& o) noexcept { std::swap(m_impl, o.m_impl); }

    /// Adopts an existing reference without taking a new one.
    static CountedHandle adopt(ImplT* impl) noexcept {
        CountedHandle h;
        h.m_impl = impl;
        return h;
    }

    friend bool operator==(const CountedHandle& a, const CountedHandle& b) noexcept {
        return a.m_impl == b.m_impl;
    }

protected:
    ImplT* m_impl = nullptr;
};

}  // namespace rz::zero
