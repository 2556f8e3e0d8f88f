// Host objects: the objects of the host's class-object system that scripts hold.
// A host object is counted by the host arrays (and XOBInterfacePtr) that hold it;
// when the last of them lets go, the host calls destroyInstance of its class's
// information exactly once, with the object bound to it (or null). A host object
// is bound to at most one object of a plug-in, through the binding registry.
#pragma once

#include "host/xobs/Interned.hpp"

#include <atomic>
#include <cstddef>
#include <utility>

namespace xobs {

namespace detail {
struct HostObjects;
}

class XOBInterface {
public:
    XOBInterface(const XOBInterface&) = delete;
    XOBInterface& operator=(const XOBInterface&) = delete;

    /// The object bound to this host object under that class name, or null: a
    /// binding of the registry, or the value a host object holds as its own.
    void* getBoundObject(const XOBInternedName& className) const noexcept;

    /// The class the host object is an instance of; empty for an unbound object
    /// of no class.
    const XOBInternedName& getClassName() const noexcept { return m_className; }
    /// The object bound to this host object, whatever its class name; null when none.
    void* boundObject() const noexcept { return m_bound; }
    const XOBInternedName& boundName() const noexcept { return m_boundName; }
    long refCount() const noexcept { return m_refs.load(std::memory_order_acquire); }

    void addRef() noexcept { m_refs.fetch_add(1, std::memory_order_relaxed); }
    /// Gives one reference back; the last one ends the object (see the header).
    void release() noexcept;

    /// A new host object of that class with one reference, owned by the caller.
    static XOBInterface* create(const XOBInternedName& className);
    /// A new host object holding its own copy of a value, bound to it under the
    /// class name: `copy` builds the copy in raw storage of `size` bytes aligned to
    /// `align`, `destroy` ends it with the object.
    static XOBInterface* createHolding(const XOBInternedName& className, const void* value, std::size_t size,
                                       std::size_t align, void (*copy)(void*, const void*),
                                       void (*destroy)(void*));

    /// Host objects alive now.
    static long liveObjects() noexcept;

private:
    friend struct detail::HostObjects;
    explicit XOBInterface(XOBInternedName className) noexcept : m_className(className) {}
    ~XOBInterface();

    std::atomic<long> m_refs{1};
    XOBInternedName m_className;
    void* m_bound = nullptr;
    XOBInternedName m_boundName;
    // A value the object holds itself (a copied value structure).
    void* m_payload = nullptr;
    std::size_t m_payloadAlign = 0;
    void (*m_destroyPayload)(void*) = nullptr;
};

/// Holds one reference to a host object and gives it back when destroyed.
class XOBInterfacePtr {
public:
    XOBInterfacePtr() noexcept = default;
    /// Adopts a reference the caller owns.
    static XOBInterfacePtr adopt(XOBInterface* object) noexcept {
        XOBInterfacePtr p;
        p.m_object = object;
        return p;
    }
    /// Takes a new reference.
    explicit XOBInterfacePtr(XOBInterface* object) noexcept : m_object(object) {
        if (m_object) m_object->addRef();
    }
    XOBInterfacePtr(const XOBInterfacePtr& o) noexcept : XOBInterfacePtr(o.m_object) {}
    XOBInterfacePtr(XOBInterfacePtr&& o) noexcept : m_object(std::exchange(o.m_object, nullptr)) {}
    XOBInterfacePtr& operator=(XOBInterfacePtr o) noexcept {
        std::swap(m_object, o.m_object);
        return *this;
    }
    ~XOBInterfacePtr() {
        if (m_object) m_object->release();
    }

    XOBInterface* get() const noexcept { return m_object; }
    XOBInterface* operator->() const noexcept { return m_object; }
    explicit operator bool() const noexcept { return m_object != nullptr; }
    void reset() noexcept { XOBInterfacePtr().swap(*this); }
    void swap(XOBInterfacePtr& o) noexcept { std::swap(m_object, o.m_object); }

private:
    XOBInterface* m_object = nullptr;
};

}  // namespace xobs
