// Host objects and their end.
#include "host/xobs/Interface.hpp"

#include "Internal.hpp"

#include <cstdlib>
#include <new>

namespace xobs {

namespace {
// Raised once an object has been constructed and lowered in its destructor.
std::atomic<long> g_liveObjects{0};
}

namespace detail {
struct HostObjects {
    static XOBInterface* make(const XOBInternedName& name) {
        auto* object = new XOBInterface(name);
        g_liveObjects.fetch_add(1, std::memory_order_relaxed);
        return object;
    }
    static void bind(XOBInterface* object, void* bound, const XOBInternedName& name) noexcept {
        object->m_bound = bound;
        // Clears the name along with the pointer, so an unbound object keeps no trace of its last
        // binding.
        object->m_boundName = bound ? name : XOBInternedName();
    }
};

void setBinding(XOBInterface* object, void* bound, const XOBInternedName& name) noexcept {
    HostObjects::bind(object, bound, name);
}
}  // namespace detail

XOBInterface* XOBInterface::create(const XOBInternedName& className) {
    return detail::HostObjects::make(className);
}

// Copies value into storage of its own and gives that storage to a new host object. Until the
// object exists, each failure undoes just what was done: a failed copy frees the memory, while a
// failed creation first destroys the copied value.
XOBInterface* XOBInterface::createHolding(const XOBInternedName& className, const void* value,
                                          std::size_t size, std::size_t align,
                                          void (*copy)(void*, const void*), void (*destroy)(void*)) {
    void* storage = ::operator new(size, std::align_val_t(align));
    try {
        copy(storage, value);
    } catch (...) {
        ::operator delete(storage, std::align_val_t(align));
        throw;
    }
    XOBInterface* object;
    try {
        object = detail::HostObjects::make(className);
    } catch (...) {
        destroy(storage);
        ::operator delete(storage, std::align_val_t(align));
        throw;
    }
    object->m_payload = storage;
    // The alignment is kept because the aligned delete in the destructor must be given the same
    // one as the allocation.
    object->m_payloadAlign = align;
    object->m_destroyPayload = destroy;
    return object;
}

XOBInterface::~XOBInterface() {
    if (m_payload) {
        m_destroyPayload(m_payload);
        ::operator delete(m_payload, std::align_val_t(m_payloadAlign));
    }
    g_liveObjects.fetch_sub(1, std::memory_order_relaxed);
}

// A held payload takes precedence over a binding. The name must match exactly; superclasses are
// not considered, so a request under a base class's name gives null.
void* XOBInterface::getBoundObject(const XOBInternedName& className) const noexcept {
    if (m_payload) return className == m_className ? m_payload : nullptr;
    return m_bound && className == m_boundName ? m_bound : nullptr;
}

void XOBInterface::release() noexcept {
    // Any reference but the last goes back without a lock.
    long refs = m_refs.load(std::memory_order_relaxed);
    while (refs > 1)
        if (m_refs.compare_exchange_weak(refs, refs - 1, std::memory_order_acq_rel,
                                         std::memory_order_relaxed))
            return;
    // What may be the last goes back under the registry's lock, which also takes
    // the binding out of its look-up: the registry never hands out an object
    // whose count reached zero. From here on no other thread can reach it.
    if (!detail::dropLastReference(this, m_refs)) return;
    const detail::EndingHostObject ending(this);
    detail::hostObjectEnded(this, m_bound);
    delete this;
}

long XOBInterface::liveObjects() noexcept { return g_liveObjects.load(std::memory_order_acquire); }

}  // namespace xobs
