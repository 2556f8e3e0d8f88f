#include "host/xobs/BindingRegistry.hpp"

#include "Internal.hpp"

#include <memory>
#include <mutex>
#include <unordered_map>
#include <utility>

namespace xobs::factory::basic {

namespace {
struct Bindings {
    std::mutex mutex;
    // Pointers here do not keep host objects alive.
    std::unordered_map<const void*, XOBInterface*> byObject;
};
// Never destroyed: host objects may end during static destruction.
Bindings& bindings() {
    static Bindings* b = new Bindings;
    return *b;
}

using Owned = std::unique_ptr<hqArray, void (*)(hqArray*)>;

// The host object ending on this thread, if any (see detail::EndingHostObject).
thread_local XOBInterface* t_ending = nullptr;

// Caller holds the lock. Takes a host object's binding out of the look-up and
// leaves the object bound.
void unlistLocked(Bindings& b, XOBInterface* host) {
    if (void* old = host->boundObject()) {
        auto it = b.byObject.find(old);
        if (it != b.byObject.end() && it->second == host) b.byObject.erase(it);
    }
}

// Caller holds the lock.
void unbindLocked(Bindings& b, XOBInterface* host) {
    if (host->boundObject()) {
        unlistLocked(b, host);
        detail::setBinding(host, nullptr, {});
    }
}
}  // namespace

void BindingRegistry::announceForConstructor(const void* object, const XOBInternedName& className,
                                             hqArray* underConstruction, bool) {
    XOBInterface* host = underConstruction ? underConstruction->object(0) : nullptr;
    if (!object || !host) return;
    auto& b = bindings();
    std::lock_guard lock(b.mutex);
    b.byObject.reserve(b.byObject.size() + 1);
    // Clears the host object's earlier binding before the new entry is added. If it was already
    // bound to this same address, the old entry goes and the emplace below adds it afresh.
    unbindLocked(b, host);
    auto [it, added] = b.byObject.emplace(object, host);
    if (!added) {
        // The address already belonged to another host object. That one loses its side of the
        // link, and the entry then passes to the host object under construction.
        detail::setBinding(it->second, nullptr, {});
        it->second = host;
    }
    detail::setBinding(host, const_cast<void*>(object), className);
}

hqArray* BindingRegistry::announce(const void* object, const XOBInternedName& className, bool& isNew) {
    isNew = false;
    if (!object) return omCreateXOBSEmpty(className);
    auto& b = bindings();
    // Declared before the lock: a host object made here that a failure leaves
    // unbound ends after the lock is let go, as its end takes the lock.
    XOBInterfacePtr host;
    std::unique_lock lock(b.mutex);
    // Every object in the look-up has a reference: the last one's release takes
    // it out under this lock.
    if (auto it = b.byObject.find(object); it != b.byObject.end()) return omCreateXOBSScalar(it->second);
    b.byObject.reserve(b.byObject.size() + 1);
    host = XOBInterfacePtr::adopt(XOBInterface::create(className));
    Owned array(omCreateXOBSScalar(host.get()), &hqDestroyArray);
    b.byObject.emplace(object, host.get());
    detail::setBinding(host.get(), const_cast<void*>(object), className);
    isNew = true;
    lock.unlock();
    return array.release();
}

// The copy lives inside the host object and is not entered in the map, so isBound and remove know
// nothing of it and two copies of one value get separate host objects.
hqArray* BindingRegistry::announceCopy(const void* value, const XOBInternedName& className, std::size_t size,
                                       std::size_t align, void (*copy)(void*, const void*),
                                       void (*destroy)(void*)) {
    XOBInterfacePtr host =
        XOBInterfacePtr::adopt(XOBInterface::createHolding(className, value, size, align, copy, destroy));
    return omCreateXOBSScalar(host.get());
}

bool BindingRegistry::remove(const void* object) noexcept {
    if (!object) return false;
    auto& b = bindings();
    std::lock_guard lock(b.mutex);
    // The ending object's own binding left the look-up with its last reference;
    // a binding found there now may be a newer host object's.
    if (t_ending && t_ending->boundObject() == object) {
        detail::setBinding(t_ending, nullptr, {});
        return true;
    }
    auto it = b.byObject.find(object);
    if (it == b.byObject.end()) return false;
    detail::setBinding(it->second, nullptr, {});
    b.byObject.erase(it);
    return true;
}

std::size_t BindingRegistry::size() noexcept {
    auto& b = bindings();
    std::lock_guard lock(b.mutex);
    return b.byObject.size();
}

bool BindingRegistry::isBound(const void* object) noexcept { return hostObjectOf(object) != nullptr; }

// Returns the pointer without adding a reference. Null is not found, since neither announcing
// function enters it.
XOBInterface* BindingRegistry::hostObjectOf(const void* object) noexcept {
    auto& b = bindings();
    std::lock_guard lock(b.mutex);
    auto it = b.byObject.find(object);
    return it == b.byObject.end() ? nullptr : it->second;
}

}  // namespace xobs::factory::basic

namespace xobs::detail {
void forgetHostObject(XOBInterface* host) noexcept {
    // An ending object is out of every other thread's reach, so its own record
    // of a binding can be read without the lock.
    if (!host->boundObject()) return;
    auto& b = factory::basic::bindings();
    std::lock_guard lock(b.mutex);
    factory::basic::unbindLocked(b, host);
}

bool dropLastReference(XOBInterface* host, std::atomic<long>& refs) noexcept {
    auto& b = factory::basic::bindings();
    std::lock_guard lock(b.mutex);
    if (refs.fetch_sub(1, std::memory_order_acq_rel) != 1) return false;
    factory::basic::unlistLocked(b, host);
    return true;
}

EndingHostObject::EndingHostObject(XOBInterface* object) noexcept
    : m_outer(std::exchange(factory::basic::t_ending, object)) {}
EndingHostObject::~EndingHostObject() { factory::basic::t_ending = m_outer; }
}  // namespace xobs::detail
