// Meta objects: packages, types, classes and properties, all elements of the meta
// registry's model, and the registry itself with its recursive mutex.
#pragma once

#include "rz/Builder.hpp"
#include "rz/Collections.hpp"
#include "rz/Model.hpp"

#include <boost/optional.hpp>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace rz::zero::meta {

using CollectionFactory = AbstractOwnedCollection* (*)(const ModelElement& owner, const Property& property);
using BuilderFactory = std::unique_ptr<ModelElement::Builder> (*)(const Model& model);

/// Base of every meta object.
class MetaElementImpl : public ModelElement::Impl {
public:
    const std::u16string& getName() const noexcept { return m_name; }
    virtual void setName(const std::u16string& name) { m_name = name; }

protected:
    MetaElementImpl(const Model& model, const boost::uuids::uuid& uuid) : ModelElement::Impl(model, uuid) {}
    std::u16string m_name;
};

class Type::Impl : public MetaElementImpl {
public:
    /// The dotted name by which the registry finds the type.
    virtual std::u16string getQualifiedName() const { return m_qualifiedName; }
    /// True when this type is `other` or derives from it.
    virtual bool conformsTo(const Type& other) const;

    void setIsXobsHidden(bool hidden) { m_xobsHidden = hidden; }
    bool isXobsHidden() const noexcept { return m_xobsHidden; }
    void setOwningPackage(const Package& package);
    Package getOwningPackage() const noexcept;

protected:
    Impl(const Model& model, const boost::uuids::uuid& uuid, std::u16string qualifiedName)
        : MetaElementImpl(model, uuid), m_qualifiedName(std::move(qualifiedName)) {}
    ~Impl() override;
    std::u16string m_qualifiedName;
    bool m_xobsHidden = false;
    Package::Impl* m_owningPackage = nullptr;  // upward link, not counted
};

class PrimitiveType::Impl : public Type::Impl {
public:
    Impl(const Model& model, const boost::uuids::uuid& uuid, std::u16string name);
    const Class& getMetaClass() const override;
};

/// An enumeration: literals with their 32-bit values.
class EnumerationType::Impl : public Type::Impl {
public:
    Impl(const Model& model, const boost::uuids::uuid& uuid, std::u16string qualifiedName,
         std::vector<std::pair<std::u16string, std::int32_t>> literals);
    const Class& getMetaClass() const override;
    const std::vector<std::pair<std::u16string, std::int32_t>>& literals() const noexcept {
        return m_literals;
    }
    boost::optional<std::int32_t> valueOf(const std::u16string& literal) const;

private:
    std::vector<std::pair<std::u16string, std::int32_t>> m_literals;
};

/// A value structure type of a core package.
class StructType::Impl : public Type::Impl {
public:
    Impl(const Model& model, const boost::uuids::uuid& uuid, std::u16string qualifiedName);
    const Class& getMetaClass() const override;
};

class StructuredType::Impl : public Type::Impl {
public:
    /// Properties whose owning type is this one, in the order they were given one.
    const std::vector<Property>& getOwnedProperties() const noexcept { return m_properties; }
    void addOwnedProperty(const Property& p);
    void removeOwnedProperty(const Property::Impl* p);
    /// Destroys the type's own properties with it.
    void doDestroy(bool recursive, bool notify) override;

protected:
    using Type::Impl::Impl;
    ~Impl() override;
    std::vector<Property> m_properties;
};

class Class::Impl : public StructuredType::Impl {
public:
    Impl(const Model& model, const boost::uuids::uuid& uuid, std::u16string name, std::string dottedName,
         bool isAbstract);
    const Class& getMetaClass() const override;
    bool conformsTo(const Type& other) const override;

    const std::string& getDottedName() const noexcept { return m_dottedName; }
    bool isAbstract() const noexcept { return m_abstract; }
    /// Refuses an empty handle with NoSuchType naming the missing type.
    void setSuperclass(const Class& superclass);
    const Class& getSuperclass() const noexcept { return m_superclass; }
    /// Own properties and those of every superclass.
    std::vector<Property> getAllProperties() const;

    void setFactories(CollectionFactory collections, BuilderFactory builders) {
        m_collectionFactory = collections;
        m_builderFactory = builders;
    }
    CollectionFactory getCollectionFactory() const noexcept { return m_collectionFactory; }
    BuilderFactory getBuilderFactory() const noexcept { return m_builderFactory; }
    /// A builder of a new element of this class in `model`, from the registered
    /// factory; raises when the class has none.
    std::unique_ptr<ModelElement::Builder> instantiateBuilder(const Model& model) const;

    /// The name the scripting side records for the class (its dotted name once
    /// registered), the scoped C++ name and the third registered name.
    const std::string& getScriptingClassName() const noexcept { return m_scriptingName; }
    const std::string& getScopedName() const noexcept { return m_scopedName; }
    const std::string& getThirdName() const noexcept { return m_thirdName; }
    void setNames(std::string scoped, std::string dotted, std::string third) {
        m_scopedName = std::move(scoped);
        m_scriptingName = std::move(dotted);
        m_thirdName = std::move(third);
    }

private:
    std::string m_dottedName;
    bool m_abstract;
    Class m_superclass;
    CollectionFactory m_collectionFactory = nullptr;
    BuilderFactory m_builderFactory = nullptr;
    std::string m_scopedName, m_scriptingName, m_thirdName;
};

class TypedElement::Impl : public MetaElementImpl {
public:
    /// Refuses an empty handle with NoSuchType.
    void setType(const Type& type);
    const Type& getType() const noexcept { return m_type; }
    void setIsOrdered(bool v) noexcept { m_ordered = v; }
    bool isOrdered() const noexcept { return m_ordered; }

protected:
    using MetaElementImpl::MetaElementImpl;
    ~Impl() override;
    Type m_type;
    bool m_ordered = false;
};

class Property::Impl : public TypedElement::Impl {
public:
    Impl(const Model& model, const boost::uuids::uuid& uuid, std::u16string name, ValueFlags multiplicity,
         bool containment);
    const Class& getMetaClass() const override;

    ValueFlags getMultiplicity() const noexcept { return m_multiplicity; }
    bool isMultiValued() const noexcept { return m_multiplicity == ValueFlags::Sequence; }
    /// 0 for optional and multi-valued properties, 1 for single-valued ones.
    std::uint32_t lowerBound() const noexcept { return m_multiplicity == ValueFlags::Single ? 1 : 0; }
    bool isContainment() const noexcept { return m_containment; }
    void setIsXobsHidden(bool v) noexcept { m_xobsHidden = v; }
    bool isXobsHidden() const noexcept { return m_xobsHidden; }
    void setIsUnique(bool v) noexcept { m_unique = v; }
    bool isUnique() const noexcept { return m_unique; }
    /// Whether the default was ever set, and its text.
    void setDefaultValue(const boost::optional<std::u16string>& text) {
        m_defaultSet = true;
        m_default = text;
    }
    bool hasDefaultValue() const noexcept { return m_defaultSet; }
    const boost::optional<std::u16string>& getDefaultValue() const noexcept { return m_default; }
    void setOwningType(const StructuredType& owner);
    StructuredType getOwningType() const noexcept;
    void setIsQualificationUnique(bool v) noexcept { m_qualificationUnique = v; }
    bool isQualificationUnique() const noexcept { return m_qualificationUnique; }
    /// Index within the owning class's properties; NO_INDEX until set.
    void setIndex(std::uint64_t index) noexcept { m_index = index; }
    std::uint64_t getIndex() const noexcept { return m_index; }
    /// The opposite end of a bidirectional reference (not counted), or null.
    void setOpposite(Property::Impl* opposite) noexcept { m_opposite = opposite; }
    Property::Impl* getOpposite() const noexcept { return m_opposite; }
    /// Whether the property refuses proxies whose identity is cross-model (the
    /// element sets read it). Elements of another model are refused either way.
    void setIsCrossModel(bool v) noexcept { m_crossModel = v; }
    bool isCrossModel() const noexcept { return m_crossModel; }

private:
    ValueFlags m_multiplicity;
    bool m_containment;
    bool m_xobsHidden = false;
    bool m_unique = false;
    bool m_defaultSet = false;
    boost::optional<std::u16string> m_default;
    StructuredType::Impl* m_owningType = nullptr;  // upward link, not counted
    bool m_qualificationUnique = false;
    std::uint64_t m_index = ModelElement::Impl::NO_INDEX;
    Property::Impl* m_opposite = nullptr;
    bool m_crossModel = false;
};

/// An owned, ordered sequence of UTF-16 strings with a unique flag.
class StringSequence : public PrimitiveCollection<std::u16string, std::vector<std::u16string>> {
public:
    StringSequence(ModelElement::Impl* owner, Property::Impl* property, bool unique);
    bool isUnique() const noexcept { return m_unique; }
    void genericAdd(const Value& v) override;
    void genericRemove(const Value& v) override;
    std::int32_t getKind() const override { return SEQUENCE; }
    /// Replaces the content: with uniqueness only the first of equal strings stays.
    void assign(const std::vector<std::u16string>& values);
    void push_back(const std::u16string& s);

private:
    bool m_unique;
};

class Package::Impl : public MetaElementImpl {
public:
    Impl(const Model& model, const boost::uuids::uuid& uuid);
    ~Impl() override;
    const Class& getMetaClass() const override;

    /// Whether packages made from now on keep their imported URIs unique (the
    /// default); a setting of the framework.
    static void setImportedUrisUnique(bool unique) noexcept;

    void setUri(const std::u16string& uri) { m_uri = uri; }
    const std::u16string& getUri() const noexcept { return m_uri; }
    void setParentPackage(const Package& parent);
    Package getParentPackage() const noexcept;
    /// Sub-packages, in the order they were nested.
    const std::vector<Package>& getSubPackages() const noexcept { return m_subPackages; }
    /// Types owned by the package, in the order they were given it.
    const std::vector<Type>& getOwnedTypes() const noexcept { return m_types; }
    void addOwnedType(const Type& t);
    void removeOwnedType(const Type::Impl* t);

    StringSequence& getImportedPackageURIsMutable() noexcept { return *m_importedUris; }
    const StringSequence& getImportedPackageURIs() const noexcept { return *m_importedUris; }

    /// Property indices of a package's own properties.
    enum : std::uint64_t { NAME = 0, URI = 1, PARENT = 2, IMPORTED_URIS = 3, PROPERTY_COUNT = 4 };
    void setName(const std::u16string& name) override;
    /// Destroys the package's types and sub-packages with it, and whatever else
    /// the build of the package made (adoptBuilt).
    void doDestroy(bool recursive, bool notify) override;
    /// The elements a build made for this package, which go with it.
    void adoptBuilt(std::vector<ModelElement> elements) noexcept { m_built = std::move(elements); }

private:
    std::u16string m_uri;
    Package::Impl* m_parent = nullptr;  // upward link, not counted
    std::vector<Package> m_subPackages;
    std::vector<Type> m_types;
    std::unique_ptr<StringSequence> m_importedUris;
    std::vector<ModelElement> m_built;
};

/// The process-wide meta registry: a model of meta objects, its freezer, a
/// recursive mutex, the primitive types and the registered root packages.
class MetaRegistry {
public:
    static MetaRegistry* getInstance();

    std::recursive_mutex& getMutex() noexcept { return m_mutex; }
    const Model& getModel() const noexcept { return m_model; }
    Model::Freezer& getFreezer() noexcept { return m_model.getImpl()->getFreezer(); }

    /// The valid type whose qualified name is `name`; an empty handle when none.
    Type getType(const std::u16string& name) const;
    PrimitiveType getPrimitiveType(const std::u16string& name) const;
    /// The valid class registered under a scoped or dotted name; empty when none.
    Class getClassByName(const std::string& name) const;

    void registerType(const Type& type, CollectionFactory collections, BuilderFactory builders);
    void registerTypeNames(const Type& type, const std::string& scoped, const std::string& dotted,
                           const std::string& third);

    void registerRootPackage(const Package& package);
    void unregisterRootPackage(const std::u16string& uri);
    /// The registered root package with that URI, or an empty handle.
    Package getRootPackage(const std::u16string& uri) const;
    std::vector<Package> getRootPackages() const;

    /// Makes a type findable by its qualified name (done by the create operations).
    void indexType(const Type& type);

    /// Test seam: removes a type from the name index so that lookups of it fail;
    /// answers what was removed, which indexType puts back.
    std::vector<Type> removeTypeForTesting(const std::u16string& name);

    /// Meta-classes of the meta objects themselves.
    const Class& packageClass() const noexcept { return m_packageClass; }
    const Class& classClass() const noexcept { return m_classClass; }
    const Class& propertyClass() const noexcept { return m_propertyClass; }
    const Class& primitiveTypeClass() const noexcept { return m_primitiveTypeClass; }
    const Class& enumerationClass() const noexcept { return m_enumerationClass; }
    const Class& structTypeClass() const noexcept { return m_structTypeClass; }
    const Class& modelElementClass() const noexcept { return m_modelElementClass; }
    const Class& modelClass() const noexcept { return m_modelClass; }

private:
    MetaRegistry();
    void bootstrap();

    mutable std::recursive_mutex m_mutex;
    Model m_model;
    std::unordered_map<std::u16string, std::vector<Type>> m_types;
    std::unordered_map<std::string, Class> m_classNames;
    std::map<std::u16string, Package> m_roots;
    Class m_packageClass, m_classClass, m_propertyClass, m_primitiveTypeClass, m_enumerationClass,
        m_structTypeClass, m_modelElementClass, m_modelClass;
};

/// The bracket in which meta-packages build: the registry's recursive lock, a
/// counted reference to its model and a thaw of that model, released in reverse.
class RegistryBuildScope {
public:
    explicit RegistryBuildScope(MetaRegistry* registry)
        : m_lock(registry->getMutex()),
          m_model(registry->getModel()),
          m_thaw(registry->getFreezer().thaw()) {}

private:
    std::unique_lock<std::recursive_mutex> m_lock;
    Model m_model;
    Model::Thawer m_thaw;
};

/// The singleton of a meta-package that builds itself in its constructor. The
/// registry's lock is taken before the one-time guard of the static, so every
/// thread that builds into the registry takes the lock first and a guard
/// second: a thread building one package can never hold a guard that another
/// thread, holding the lock, waits for. Once built, the answer is one load.
template <class T>
T* registrySingleton() {
    static std::atomic<T*> built{nullptr};
    if (T* p = built.load(std::memory_order_acquire)) return p;
    std::lock_guard<std::recursive_mutex> lock(MetaRegistry::getInstance()->getMutex());
    static T* const instance = new T();
    built.store(instance, std::memory_order_release);
    return instance;
}

/// Serializers of property values; the schema passes it through untouched.
class PropertySerializerRegistry {
public:
    static PropertySerializerRegistry* getInstance();
};

/// Base of the generated meta-packages: creates meta objects in the registry
/// model inside the caller's transaction.
class AbstractMetaPackage {
public:
    Package createPackage(const std::u16string& name, const std::u16string& uri);
    Class createClass(const std::u16string& name, const std::string& dottedName, bool isAbstract,
                      const std::string& uuid);
    Property createProperty(const std::u16string& name, ValueFlags multiplicity, bool containment,
                            const std::string& uuid);
    void setPropertyIndex(const Property& property, std::uint64_t index);
    void registerRootPackage(const Package& package);
    void unregisterRootPackage(const std::u16string& uri);

    /// An enumeration owned by `owner`, findable by its qualified name.
    EnumerationType createEnumeration(const Package& owner, const std::u16string& qualifiedName,
                                      std::vector<std::pair<std::u16string, std::int32_t>> literals);
    /// A value structure type owned by `owner`, findable by its qualified name.
    StructType createStructType(const Package& owner, const std::u16string& qualifiedName);

    /// Builds a whole package in one committed transaction under the registry's
    /// build scope: a root package with `rootUri` and an empty name, the nested
    /// packages `nested` (each URI the root URI, "/" and its dotted path), then
    /// `fill` with the innermost package; the root package is registered with
    /// the commit and holds everything the build made. A root package
    /// registered under `rootUri` before is unregistered and destroyed first.
    template <class Fill>
    Package buildPackage(const std::u16string& rootUri, std::initializer_list<const char16_t*> nested,
                         Fill fill);
};

template <class Fill>
Package AbstractMetaPackage::buildPackage(const std::u16string& rootUri,
                                          std::initializer_list<const char16_t*> nested, Fill fill) {
    MetaRegistry* registry = MetaRegistry::getInstance();
    RegistryBuildScope scope(registry);
    Model::Impl& model = *registry->getModel().getImpl();
    // A package left by an earlier build whose meta-package failed after the
    // commit goes first, with everything its build made, so that the
    // identities it used are free again.
    if (Package earlier = registry->getRootPackage(rootUri)) {
        Transaction replace = model.beginTransaction(true);
        unregisterRootPackage(rootUri);
        earlier.getImpl()->destroy();
        replace.commit();
    }
    // Everything the build makes belongs to its root package.
    struct Made : ModelListener {
        std::vector<ModelElement> elements;
        void created(ModelElement::Impl& e) override { elements.push_back(e.self()); }
    } made;
    model.addListener(&made);
    struct Unlisten {
        Model::Impl& model;
        ModelListener* listener;
        ~Unlisten() { model.removeListener(listener); }
    } unlisten{model, &made};
    Transaction t = model.beginTransaction(true);
    Package root = Package::create(registry->getModel(), ElementImpl::generateNewUuid());
    root.getImpl()->setName(u"");
    root.getImpl()->setUri(rootUri);
    Package parent = root;
    std::u16string dotted;
    for (const char16_t* name : nested) {
        dotted += (dotted.empty() ? u"" : u".") + std::u16string(name);
        Package p = createPackage(name, rootUri + u"/" + dotted);
        p.getImpl()->setParentPackage(parent);
        parent = p;
    }
    fill(parent);
    std::erase_if(made.elements, [&](const ModelElement& e) { return e.getImpl() == root.getImpl(); });
    root.getImpl()->adoptBuilt(std::move(made.elements));
    // Registered before the commit and taken back when the commit fails, so a
    // failure leaves neither a registration nor a committed package behind.
    registerRootPackage(root);
    try {
        t.commit();
    } catch (...) {
        unregisterRootPackage(rootUri);
        throw;
    }
    return root;
}

/// The framework's primitive types, held in global handles that are the
/// process's cache of them. A handle that tests false (empty, or its type
/// destroyed) is filled again from the registry by its next use through
/// `internal::isStandardType` or `internal::standardType`, the handle it held
/// given back, and is then kept until it tests false again. A host may empty a
/// handle by assigning to it while no thread uses it.
struct StandardTypes {
    static PrimitiveType uinteger64Meta;
    static PrimitiveType uuidMeta;
    static PrimitiveType stringMeta;
    static PrimitiveType booleanMeta;
};

namespace internal {
PrimitiveType getPrimitiveTypeFromMetaRegistry(const std::u16string& name);
/// Whether `type` is the primitive type that the global `handle` caches under
/// the registry name `name`, filling the handle first when it tests false. The
/// caller holds a reference to `type` for the call (the value under test does).
/// Reads the handle without a lock; only a fill takes one. Of fills that race
/// on one handle the first stays and the others give their look-up back, so the
/// handle holds one reference per fill.
bool isStandardType(PrimitiveType& handle, const char16_t* name, const Type::Impl* type);
/// The first step of `isStandardType` alone: whether `handle` holds `type`,
/// which the caller holds, and it tests true. Neither fills nor counts.
bool holdsStandardType(PrimitiveType& handle, const Type::Impl* type) noexcept;
/// A new reference to the primitive type that the global `handle` caches under
/// `name`, filled first as above; empty while the registry has no such type.
Type standardType(PrimitiveType& handle, const char16_t* name);
}  // namespace internal

// Handle views, defined once the implementations are complete.
#define RZ_META_HANDLE_IMPL(Name)                                                                          \
    inline Name::Name(Impl* impl) noexcept : Name(ModelElement(static_cast<ModelElement::Impl*>(impl))) {} \
    inline Name::Impl* Name::getImpl() const noexcept { return static_cast<Impl*>(m_impl); }
RZ_META_HANDLE_IMPL(Type)
RZ_META_HANDLE_IMPL(StructuredType)
RZ_META_HANDLE_IMPL(Class)
RZ_META_HANDLE_IMPL(PrimitiveType)
RZ_META_HANDLE_IMPL(EnumerationType)
RZ_META_HANDLE_IMPL(StructType)
RZ_META_HANDLE_IMPL(TypedElement)
RZ_META_HANDLE_IMPL(Property)
RZ_META_HANDLE_IMPL(Package)
#undef RZ_META_HANDLE_IMPL

inline Package Type::Impl::getOwningPackage() const noexcept { return Package(m_owningPackage); }
inline StructuredType Property::Impl::getOwningType() const noexcept { return StructuredType(m_owningType); }
inline Package Package::Impl::getParentPackage() const noexcept { return Package(m_parent); }

}  // namespace rz::zero::meta

namespace rz::zero {
template <class T, class C>
meta::Type PrimitiveCollection<T, C>::getCollectionType() const {
    return m_property ? m_property.getImpl()->getType() : meta::Type();
}
}  // namespace rz::zero

namespace rz::zero::internal {
/// Whether the type is an enumeration (boxed as an unsigned 64-bit integer).
bool isEnumType(const meta::Type& type);
}  // namespace rz::zero::internal
