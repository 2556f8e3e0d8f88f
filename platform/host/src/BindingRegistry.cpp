/*
 * Keeps a two-way link between native objects and the host objects that represent them. The map
 * leads from an address to its host object, and the host object records the address and class
 * name; both sides change under one mutex. Announcing an address again returns the same host
 * object, which preserves identity. The map holds no reference, so an ending host object must be
 * taken out through forgetHostObject before it is deleted.
 */
#include "host/xobs/BindingRegistry.hpp"

#include "Internal.hpp"

#include <memory>
#include <mutex>
#include <unordered_map>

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

// Caller holds the lock.
void unbindLocked(Bindings& b, XOBInterface* host) {
    if (void* old = host->boundObject()) {
        auto it = b.byObject.find(old);
        // Erases the entry only if it still names this host object, so a binding that has passed
        // to another one survives.
        if (it != b.byObject.end() && it->second == host) b.byObject.erase(it);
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
    std::unique_lock lock(b.mutex);
    // The existing host object keeps the class name it was bound with; className matters only for
    // a new one.
    if (auto it = b.byObject.find(object); it != b.byObject.end()) return omCreateXOBSScalar(it->second);
    b.byObject.reserve(b.byObject.size() + 1);
    XOBInterfacePtr host = XOBInterfacePtr::adopt(XOBInterface::create(className));
    // The array is built before anything is entered in the map, and it takes its own reference,
    // which keeps the host object alive once the local pointer goes.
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
    auto it = b.byObject.find(object);
    if (it == b.byObject.end()) return false;
    // The host object lives on unbound, and its getBoundObject then returns null.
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
    auto& b = factory::basic::bindings();
    std::lock_guard lock(b.mutex);
    factory::basic::unbindLocked(b, host);
}
}  // namespace xobs::detail
