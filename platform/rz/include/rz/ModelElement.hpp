// Model elements: the counted handle `ModelElement` and the implementation base
// `ModelElement::Impl` through whose virtual operations the framework drives
// every element (reflection, change storage, association upkeep, destruction).
#pragma once

#include "rz/ElementImpl.hpp"
#include "rz/ModelHandle.hpp"
#include "rz/ProxyId.hpp"

#include <boost/dynamic_bitset.hpp>
#include <boost/optional.hpp>
#include <boost/uuid/uuid.hpp>

#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

namespace rz::zero {

namespace meta::internal {
struct StandardTypeSlot;
}  // namespace meta::internal

/// Counted handle of a model element. Typed element handles derive from it and
/// add no field, so they convert to and from it freely.
class ModelElement {
public:
    class Impl;
    class Builder;
    class Constrainables;
    /// Construction tag of framework-owned collections.
    struct CollectionPrivateTag {
        explicit CollectionPrivateTag() = default;
    };

    ModelElement() noexcept = default;
    /// Takes a new reference on `impl` (when not null).
    explicit ModelElement(Impl* impl) noexcept;
    ModelElement(const ModelElement& o) noexcept;
    ModelElement(ModelElement&& o) noexcept : m_impl(o.m_impl) { o.m_impl = nullptr; }
    ModelElement& operator=(const ModelElement& o) noexcept;
    ModelElement& operator=(ModelElement&& o) noexcept;
    ~ModelElement();

    /// One more reference on the held element; an empty handle does nothing.
    void addRef() const noexcept;
    /// Gives one reference back; the handle keeps its pointer.
    void removeRef() const noexcept;
    /// True when the handle holds an element whose validity flag is set.
    explicit operator bool() const noexcept;

    Impl* getImpl() const noexcept { return m_impl; }
    Impl* operator->() const noexcept { return m_impl; }
    void reset() noexcept;

    /// Adopts an existing reference without taking a new one.
    static ModelElement adopt(Impl* impl) noexcept {
        ModelElement h;
        h.m_impl = impl;
        return h;
    }
    /// Gives up the held reference to the caller.
    Impl* release() noexcept {
        Impl* p = m_impl;
        m_impl = nullptr;
        return p;
    }

    /// The class of all elements.
    static const meta::Class& metaClass();

    // Shifting a run of handles by one place, as an erase or an insertion in a
    // vector of them does, but moving only their pointers: no count changes, so
    // the shift costs what copying that many pointers costs (the compiler makes
    // it one memmove), where moving the handles one by one also writes and
    // tests each moved-from one. `H` is ModelElement or a typed handle, which
    // adds no field.

    /// Moves the handles of [gap + 1, end) down one place over `*gap`, which
    /// must be empty; `*(end - 1)` is left empty.
    template <class H>
    static void closeGap(H* gap, H* end) noexcept {
        checkShiftable<H>();
        for (H* p = gap; p + 1 < end; ++p) pointerOf(*p) = pointerOf(p[1]);
        pointerOf(end[-1]) = nullptr;
    }
    /// Moves the handles of [gap, end - 1) up one place, over `*(end - 1)`,
    /// which must be empty; `*gap` is left empty.
    template <class H>
    static void openGap(H* gap, H* end) noexcept {
        checkShiftable<H>();
        for (H* p = end - 1; p > gap; --p) pointerOf(*p) = pointerOf(p[-1]);
        pointerOf(*gap) = nullptr;
    }

    friend bool operator==(const ModelElement& a, const ModelElement& b) noexcept {
        return a.m_impl == b.m_impl;
    }

protected:
    Impl* m_impl = nullptr;

private:
    template <class H>
    static constexpr void checkShiftable() noexcept {
        static_assert(std::is_base_of_v<ModelElement, H> && sizeof(H) == sizeof(ModelElement),
                      "a handle that adds no field to ModelElement");
    }
    static Impl*& pointerOf(ModelElement& h) noexcept { return h.m_impl; }

    // Reads and refills the framework's global type handles atomically.
    friend struct meta::internal::StandardTypeSlot;
};

/// The inverse of one change of an owned collection, named before the change
/// is made: a nested transaction whose collection an enclosing one already
/// changed records it instead of a copy of the whole collection.
struct CollectionUndo {
    enum class Kind : std::uint8_t {
        DropFrom,  // entries from `position` on were appended
        RemoveAt,  // an entry was inserted at `position`
        Reinsert,  // `element` (or `value`) was removed from `position`
        Replace,   // `position` held `element` (or `value`) before
        Exchange,  // the entries at `position` and `other` traded places
        Take,      // `element` was added to an unordered collection
        PutBack,   // `element` was taken out of an unordered collection
    };
    Kind kind;
    std::size_t position;
    ModelElement element;
    AbstractOwnedCollection* collection = nullptr;
    /// The entry of a collection of UUIDs, where `element` is empty.
    boost::uuids::uuid value{};
    /// The second place of an exchange.
    std::size_t other = 0;
};

}  // namespace rz::zero

#include "rz/meta/Handles.hpp"

namespace rz::zero {

class ModelElement::Impl : public ElementImpl {
public:
    /// Reflection access tags, compared by identity.
    class ReflectionPrivateTag {
    public:
        static const ReflectionPrivateTag PUBLIC_ACCESS;
        static const ReflectionPrivateTag NO_PROXY_RESOLVE;
        static const ReflectionPrivateTag IN_MEMORY_ONLY;
        ReflectionPrivateTag(const ReflectionPrivateTag&) = delete;

    private:
        ReflectionPrivateTag() = default;
    };

    class Changes;
    class Storage;

    static constexpr std::uint64_t NO_INDEX = ~std::uint64_t{0};

    /// The element handle of this implementation, with a new reference taken.
    ModelElement self() const noexcept { return ModelElement(const_cast<Impl*>(this)); }
    const boost::uuids::uuid& getUuid() const noexcept { return m_uuid; }
    /// The element's model, as a counted handle; empty for a detached element.
    virtual Model getModel() const;
    /// The model's implementation, or null for a detached element.
    Model::Impl* getModelImpl() const noexcept;
    /// The element's model as a handle that holds no reference (empty for a
    /// detached element): for calls that only need the model to stay alive
    /// while they run, as it does while the element changes in it.
    const Model& lentModel() const noexcept;
    virtual const meta::Class& getMetaClass() const = 0;
    virtual void invalidate();

    virtual bool hasPropertyValue(const meta::Property& p, const ReflectionPrivateTag& tag) const;
    virtual Value getPropertyValue(const meta::Property& p, const ReflectionPrivateTag& tag) const;
    virtual void setPropertyValue(const meta::Property& p, const Value& v, const ReflectionPrivateTag& tag);
    /// Text identifying the element in messages: its UUID.
    virtual std::u16string identifier() const;
    virtual void doDestroy(bool recursive, bool notify);
    virtual void inverseAdd(const ModelElement& other, const meta::Property& p);
    virtual void inverseRemove(const ModelElement& other, const meta::Property& p);
    virtual bool inverseContainsProxyTo(const ModelElement& other, const meta::Property& p) const;
    virtual void notifyDestroying();
    virtual void disassociateIncoming();
    virtual void convertReferencesToProxies(bool flag, boost::optional<ProxyId>& id);
    virtual void aboutToDestroy() {}
    virtual void didCreate() {}
    virtual void basicDisassociateAll();
    virtual void convertToProxy(const meta::Property& p, const ProxyId& id, const ModelElement& other);
    /// New change record / storage owned by the caller; null when the element
    /// keeps no old values.
    virtual Changes* createChanges() const;
    virtual Storage* createStorage() const;
    virtual void copyValue(Storage* storage, std::uint64_t index) const;
    virtual void copyStateFromStorage(Storage* storage);
    virtual meta::Property getPropertyByIndex(std::uint64_t index) const;
    virtual void postInflate() {}

    // Proxies.
    bool isProxy() const noexcept { return m_proxyId != nullptr; }
    /// The identity a proxy stands for; empty for a real element.
    const boost::optional<ProxyId>& getProxyId() const noexcept {
        return m_proxyId ? *m_proxyId : noProxyId();
    }
    /// The identity under which proxies of this element are keyed.
    ProxyId getPersistentProxyId(bool crossModel) const;

    // Change notification.
    /// Announces a new element in the current transaction of its model; the model
    /// takes one reference until the element is destroyed.
    void notifyCreated();
    /// Announces that the property of `index` is about to change. An element
    /// that is no longer valid (destroyed, or its creation rolled back) may not
    /// change: InvalidElement, and nothing is recorded.
    void notifyModifying(std::uint64_t index);
    /// As notifyModifying, for a change of an owned collection whose inverse
    /// is `undo` (null: no inverse, the whole collection is kept instead).
    void notifyModifying(std::uint64_t index, const CollectionUndo* undo);
    /// Raises InvalidElement, naming the element, unless it is valid.
    void refuseInvalid() const;

    /// Removes the element from its model and from its container's list, and
    /// clears its validity flag; all of it recorded, so a rollback or undo puts
    /// it back. An element that is no longer valid is refused (InvalidElement).
    void destroy();
    /// Destroys the element and whatever it contains.
    void destroyRecursively(bool a = true, bool b = true, bool c = true);
    /// Destroys, each with what it contains, the elements of the element's
    /// multi-valued containment properties (as its reflective read answers them)
    /// that it still contains; the lists are emptied, proxies only dropped.
    void destroyContents();
    /// Whether `element` is a valid element, not a proxy, whose container is
    /// `container`: what a container's destruction may destroy.
    static bool containedBy(const ModelElement& element, const Impl& container) noexcept;

    // Containment.
    Impl* getContainer() const noexcept { return m_container; }
    meta::Property::Impl* getContainingProperty() const noexcept { return m_containingProperty; }
    /// Sets the container without touching any collection; a change is
    /// recorded by the model's transactions, so a rollback or undo restores it.
    void basicSetContainer(Impl* container, const meta::Property& property, std::uint64_t index);
    /// Forgets the container without recording it: for a container that is
    /// going away, so that no element names a container that no longer exists.
    void forgetContainer() noexcept {
        m_container = nullptr;
        m_containingProperty = nullptr;
    }

    // Raw collection operations: no opposite-end or containment upkeep.
    static void _basicAdd(ReferenceCollection* collection, const ModelElement& element);
    static void _basicRemove(ReferenceCollection* collection, const ModelElement& element);
    static void _basicClear(ReferenceCollection* collection);
    static void _basicCopyValues(ReferenceCollection* target, const ReferenceCollection* source);

    // Upkeep of the other side of a reference, called on the owner.
    /// Adds this owner to `element`'s opposite end `opposite`.
    void _inverseAddThis(const ModelElement& element, const meta::Property& opposite, bool flag);
    /// Whether `element`'s opposite end `opposite` already holds this owner.
    bool _inverseContainsThis(const ModelElement& element, const meta::Property& opposite) const;
    /// This owner becomes `element`'s container through `property`.
    void _setContainedByThis(const ModelElement& element, const meta::Property& property);

    /// Collections owned by this element (for containment and destruction).
    virtual std::vector<AbstractOwnedCollection*> ownedCollections() const { return {}; }

protected:
    Impl(const Model& model, const boost::uuids::uuid& uuid);
    ~Impl() override;

    /// Takes the element out of its container's list and forgets the container,
    /// both recorded (part of destroying it).
    void leaveContainer();

private:
    void destroyAtOnce(bool recursive);

protected:
    /// Only a proxy pays for its identity: it is kept out of line.
    void setProxyId(boost::optional<ProxyId> id) {
        m_proxyId = id ? std::make_unique<boost::optional<ProxyId>>(std::move(id)) : nullptr;
    }

private:
    friend class Model;
    friend class Transaction;
    friend class ModelElement::Builder;  // flags the proxies it creates
    boost::uuids::uuid m_uuid;
    // Whether the model's table holds this element (kept by the model).
    bool m_announced = false;
    // The element's place among the old values of the last transaction frame
    // that took it, when below 2^16 (it fits where the layout has room): tried
    // first and checked, so that a stale one costs nothing.
    static constexpr std::uint16_t kNoHint = 0xffff;
    std::uint16_t m_entryHint = kNoHint;
    void rememberEntry(std::size_t i) noexcept {
        m_entryHint = i < kNoHint ? static_cast<std::uint16_t>(i) : kNoHint;
    }
    Model::Impl* m_model;  // not counted: the model clears it when it dies first
    Impl* m_container = nullptr;
    meta::Property::Impl* m_containingProperty = nullptr;
    std::unique_ptr<const boost::optional<ProxyId>> m_proxyId;
    static const boost::optional<ProxyId>& noProxyId() noexcept;
};

/// Changed bits of property indices 0 to count - 1: the first 64 inline, any
/// further ones (a class with more properties) in one block of their own. A
/// bit outside the count is never set and always reads as clear.
class ChangedBits {
public:
    static constexpr std::uint64_t kInline = 64;
    explicit ChangedBits(std::uint64_t count);
    ChangedBits(const ChangedBits& o);
    ChangedBits(ChangedBits&& o) noexcept = default;
    ChangedBits& operator=(const ChangedBits& o);
    ChangedBits& operator=(ChangedBits&& o) noexcept = default;
    ~ChangedBits() = default;

    std::uint64_t size() const noexcept { return m_count; }
    bool test(std::uint64_t i) const noexcept {
        if (i >= m_count) return false;
        return i < kInline ? (m_bits >> i & 1u) != 0 : (m_more[i / kInline - 1] >> (i % kInline) & 1u) != 0;
    }
    void set(std::uint64_t i) noexcept {
        if (i < m_count) word(i) |= std::uint64_t{1} << (i % kInline);
    }
    void reset(std::uint64_t i) noexcept {
        if (i < m_count) word(i) &= ~(std::uint64_t{1} << (i % kInline));
    }
    /// Clears every bit.
    void clear() noexcept;

private:
    std::size_t moreWords() const noexcept {
        return m_count > kInline ? static_cast<std::size_t>((m_count - 1) / kInline) : 0;
    }
    std::uint64_t& word(std::uint64_t i) noexcept { return i < kInline ? m_bits : m_more[i / kInline - 1]; }

    std::uint64_t m_bits = 0;
    std::unique_ptr<std::uint64_t[]> m_more;
    std::uint64_t m_count;
};

class ModelElement::Impl::Changes {
public:
    Changes(const boost::uuids::uuid& uuid, const Model& model, const meta::Class& cls,
            std::uint64_t highestIndex);
    virtual ~Changes();
    const boost::uuids::uuid& getUuid() const noexcept { return m_uuid; }
    std::uint64_t highestIndex() const noexcept { return m_changed.size() - 1; }
    bool isChanged(std::uint64_t i) const noexcept { return m_changed.test(i); }
    void setChanged(std::uint64_t i) noexcept { m_changed.set(i); }

private:
    boost::uuids::uuid m_uuid;
    ChangedBits m_changed;
};

/// Old values of one element: a changed bit per property index; derived classes
/// add one slot per property.
class ModelElement::Impl::Storage {
public:
    Storage(const boost::uuids::uuid& uuid, const Model& model, const meta::Class& cls,
            std::uint64_t propertyCount);
    virtual ~Storage();
    /// Records the container (and its property) the element had before the
    /// transaction first moved it; restoring the element puts it back there.
    virtual void setOldContainer(const ModelElement& container, const meta::Property& property);
    /// Clears the bits of properties whose current value equals the old one.
    virtual void revertUnchanged(ModelElement::Impl* element);
    virtual Value getOldValue(const meta::Property& p, const ReflectionPrivateTag& tag) const;

    const boost::uuids::uuid& getUuid() const noexcept { return m_uuid; }
    std::uint64_t propertyCount() const noexcept { return m_changed.size(); }
    bool isChanged(std::uint64_t i) const noexcept { return m_changed.test(i); }
    void setChanged(std::uint64_t i) noexcept { m_changed.set(i); }
    void clearChanged(std::uint64_t i) noexcept { m_changed.reset(i); }
    /// The element's class, as a new counted handle.
    meta::Class getMetaClass() const noexcept;
    const ModelElement& getOldContainer() const noexcept { return m_oldContainer; }
    const meta::Property& getOldContainingProperty() const noexcept { return m_oldContainingProperty; }
    /// Whether the element's container was recorded (an old container may be none).
    bool hasOldContainer() const noexcept { return m_containerRecorded; }

    // For the model's transactions, which restore part of a storage at a time
    // (a nested transaction restores only what it changed).
    const ChangedBits& changedBits() const noexcept { return m_changed; }
    void setChangedBits(ChangedBits bits) noexcept { m_changed = std::move(bits); }
    void setContainerRecorded(bool recorded) noexcept { m_containerRecorded = recorded; }

private:
    boost::uuids::uuid m_uuid;
    // Not counted: classes live as long as the registry, which is never
    // destroyed, and a storage is made for every first change of an element.
    meta::Class::Impl* m_class;
    ChangedBits m_changed;
    ModelElement m_oldContainer;
    meta::Property m_oldContainingProperty;
    bool m_containerRecorded = false;
};

inline ModelElement::ModelElement(Impl* impl) noexcept : m_impl(impl) {
    if (m_impl) m_impl->addRef();
}
inline ModelElement::ModelElement(const ModelElement& o) noexcept : ModelElement(o.m_impl) {}
inline ModelElement& ModelElement::operator=(const ModelElement& o) noexcept {
    ModelElement copy(o);
    std::swap(m_impl, copy.m_impl);
    return *this;
}
inline ModelElement& ModelElement::operator=(ModelElement&& o) noexcept {
    ModelElement moved(std::move(o));
    std::swap(m_impl, moved.m_impl);
    return *this;
}
inline ModelElement::~ModelElement() {
    if (m_impl) m_impl->removeRef();
}
inline void ModelElement::addRef() const noexcept {
    if (m_impl) m_impl->addRef();
}
inline void ModelElement::removeRef() const noexcept {
    if (m_impl) m_impl->removeRef();
}
inline ModelElement::operator bool() const noexcept { return m_impl && m_impl->isValid(); }
inline void ModelElement::reset() noexcept {
    ModelElement tmp;
    std::swap(m_impl, tmp.m_impl);
}

}  // namespace rz::zero
