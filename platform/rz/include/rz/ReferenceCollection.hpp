// Bases of the collections that hold element references: the type-erased
// interfaces through which the framework reaches a collection without knowing
// its element class, and `ReferenceCollection` with the services every
// reference collection shares (containment, the cross-model check, proxy
// resolution through the model table).
#pragma once

#include "rz/Collections.hpp"

#include <cstdint>
#include <vector>

namespace rz::zero {

/// Type-erased access to a reference collection. Elements come as base handles.
class GenericCollectionInterface {
public:
    GenericCollectionInterface() = default;
    GenericCollectionInterface(const GenericCollectionInterface&) = delete;
    GenericCollectionInterface& operator=(const GenericCollectionInterface&) = delete;
    virtual ~GenericCollectionInterface();

    virtual std::uint64_t size() const = 0;
    virtual void genericAdd(const ModelElement& element) = 0;
    /// Makes sure the element stands at `index`; collections without positions add it.
    virtual void genericEnsureAt(const ModelElement& element, unsigned long index);
    virtual void genericRemove(const ModelElement& element) = 0;
    virtual void genericClear() = 0;
    virtual void basicClear() = 0;
    virtual bool genericContains(const ModelElement& element) const = 0;
    virtual bool isSequenceInterface() const { return false; }
    virtual bool isMapInterface() const { return false; }
    virtual bool isMultimapInterface() const { return false; }
};

/// Type-erased access to an ordered reference collection, by index.
class GenericSequenceInterface : public GenericCollectionInterface {
public:
    bool isSequenceInterface() const override { return true; }
    virtual ModelElement genericAt(unsigned long index) = 0;
    virtual void genericInsert(const ModelElement& element, unsigned long index) = 0;
    virtual void genericReplace(const ModelElement& element, unsigned long index) = 0;
    virtual void genericRemoveAt(unsigned long index) = 0;
    /// The first position of the element, -1 when absent.
    virtual std::int32_t genericIndexOf(const ModelElement& element) const = 0;
};

/// Base of the collections of element references. It owns its type-erased
/// adapter, which the derived collection makes at construction.
class ReferenceCollection : public AbstractOwnedCollection {
public:
    ReferenceCollection(ModelElement::Impl* owner, meta::Property::Impl* property) noexcept
        : AbstractOwnedCollection(owner, property) {}
    /// Deletes the adapter; the base then gives back the property.
    ~ReferenceCollection() override;

    /// Copies the other collection's entries through basicCopyValues. The other
    /// collection must be a reference collection of the same kind.
    void copyContents(const AbstractOwnedCollection& other) override;
    /// Forward to the adapter, which admits or refuses the element.
    virtual void genericAdd(const ModelElement& element);
    virtual void genericRemove(const ModelElement& element);
    /// The elements, proxies resolved where possible and unresolved ones left out.
    virtual std::vector<ModelElement> getAllValues() const = 0;
    /// Every entry as stored, proxies included. The default lists getAllValues().
    virtual std::vector<ModelElement> getAllValuesAndProxies() const;
    /// The adapter; the collection keeps ownership.
    virtual GenericCollectionInterface* getGenericInterface() const { return m_genericInterface; }
    /// Puts `element` at entry `index` (in place of a proxy) with the upkeep of the other side.
    virtual void replaceProxy(const ModelElement& element, unsigned long index) = 0;
    virtual void resolveAll() = 0;
    /// Resolves the proxies that stand for elements of the owner's own model.
    virtual void resolveLocal() = 0;
    // Raw changes: no upkeep of opposite ends or containment, no tests.
    virtual void basicAdd(const ModelElement& element) = 0;
    virtual void basicAddWithProxy(const ModelElement& element) { basicAdd(element); }
    virtual void basicRemove(const ModelElement& element) = 0;
    virtual void basicClear() = 0;
    virtual void basicCopyValues(const ReferenceCollection& other) = 0;
    /// Whether an entry is a proxy of `element`; the first such entry takes the element.
    virtual bool basicContainsProxyTo(const ModelElement& element) = 0;

    /// True when the collection's property is a containment.
    bool isComposite() const noexcept;
    /// Raises CannotCreateCrossModelAssociation when the owner may not refer to
    /// the element: they live in different models, whatever the property. A
    /// proxy counts as living in the model its identity names. An owner-less
    /// collection refers to anything.
    void checkCompatibleModel(const ModelElement::Impl* element) const;
    /// For a proxy, the element of the model table that it stands for (which
    /// may be invalid) or, when there is none, the proxy itself. Any other
    /// handle is answered unchanged.
    ModelElement resolveProxy(const ModelElement& element) const;
    /// As resolveProxy, but never an invalid element: for a proxy, the valid
    /// element it stands for or else the proxy itself. Never null for a non-null argument.
    ModelElement peekResolveProxy(const ModelElement& element) const;

    /// The opposite end of the reference (not counted), or null.
    meta::Property::Impl* getInverseProperty() const noexcept { return m_inverseProperty; }
    /// Set by the framework, or by the element that owns the collection, right
    /// after construction, from the property's opposite end; never changed later.
    void setInverseProperty(meta::Property::Impl* opposite) noexcept { m_inverseProperty = opposite; }

protected:
    meta::Property::Impl* m_inverseProperty = nullptr;
    GenericCollectionInterface* m_genericInterface = nullptr;
};

}  // namespace rz::zero
