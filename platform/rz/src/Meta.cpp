#include "rz/meta/Meta.hpp"

#include "rz/Error.hpp"
#include "rz/UuidText.hpp"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>

namespace rz::zero::meta {

namespace {
MetaRegistry* g_registry = nullptr;  // set first thing in the registry's constructor
// The global answers while the registry is still being constructed. Calling getInstance() then
// would re-enter the initialization of its own static, which C++ does not allow.
MetaRegistry& registry() { return g_registry ? *g_registry : *MetaRegistry::getInstance(); }

boost::uuids::uuid parseUuid(const std::string& text) {
    if (const auto uuid = parseUuidText(text)) return *uuid;
    detail::raise("InvalidUuid", {std::u16string(text.begin(), text.end())});
}

// Each char becomes one UTF-16 unit with no decoding, so this suits ASCII text only.
std::u16string widen(const std::string& s) { return std::u16string(s.begin(), s.end()); }

template <class H, class I, class... A>
H createIn(const Model& model, const boost::uuids::uuid& uuid, A&&... args) {
    // The handle takes hold of the new object before notifyCreated() runs, so the notification
    // works on an element that already has a handle.
    H handle(new I(model, uuid, std::forward<A>(args)...));
    handle.getImpl()->notifyCreated();
    return handle;
}
}  // namespace

// ---------------------------------------------------------------------------
// Types.

Type::Impl::~Impl() = default;

// A plain type conforms only to itself; classes override this to accept their superclasses too.
bool Type::Impl::conformsTo(const Type& other) const { return other.getImpl() == this; }

void Type::Impl::setOwningPackage(const Package& package) {
    // Setting the same package again must stop here, or the type would be taken out of the list
    // and put back at its end.
    if (m_owningPackage == package.getImpl()) return;
    // The old package drops the type before the new one lists it, so the type is never in two
    // lists. A null package just detaches it.
    if (m_owningPackage) m_owningPackage->removeOwnedType(this);
    m_owningPackage = package.getImpl();
    if (m_owningPackage) m_owningPackage->addOwnedType(Type(this));
}

// A primitive type has no package prefix, so one string serves as both qualified and simple name.
// The base gets a copy, which leaves the parameter intact for the move below.
PrimitiveType::Impl::Impl(const Model& model, const boost::uuids::uuid& uuid, std::u16string name)
    : Type::Impl(model, uuid, name) {
    m_name = std::move(name);
}
const Class& PrimitiveType::Impl::getMetaClass() const { return registry().primitiveTypeClass(); }

EnumerationType::Impl::Impl(const Model& model, const boost::uuids::uuid& uuid, std::u16string qualifiedName,
                            std::vector<std::pair<std::u16string, std::int32_t>> literals)
    : Type::Impl(model, uuid, std::move(qualifiedName)), m_literals(std::move(literals)) {
    // The simple name is what follows the last dot: "a.b.Color" has it at index 3 and gives
    // "Color". A name without a dot is used whole.
    auto dot = m_qualifiedName.rfind(u'.');
    m_name = dot == std::u16string::npos ? m_qualifiedName : m_qualifiedName.substr(dot + 1);
}
const Class& EnumerationType::Impl::getMetaClass() const { return registry().enumerationClass(); }
boost::optional<std::int32_t> EnumerationType::Impl::valueOf(const std::u16string& literal) const {
    // The match is exact and case-sensitive, and the first literal of that name wins; an unknown
    // literal gives none rather than an error.
    for (const auto& [name, value] : m_literals)
        if (name == literal) return value;
    return boost::none;
}

StructType::Impl::Impl(const Model& model, const boost::uuids::uuid& uuid, std::u16string qualifiedName)
    : Type::Impl(model, uuid, std::move(qualifiedName)) {
    auto dot = m_qualifiedName.rfind(u'.');
    m_name = dot == std::u16string::npos ? m_qualifiedName : m_qualifiedName.substr(dot + 1);
}
const Class& StructType::Impl::getMetaClass() const { return registry().structTypeClass(); }

StructuredType::Impl::~Impl() = default;

void StructuredType::Impl::doDestroy(bool recursive, bool notify) {
    // A type's own properties go with it.
    const std::vector<Property> owned = m_properties;
    // The loop walks a copy, so m_properties may change while the properties are destroyed.
    // Handles that no longer test true are skipped.
    for (const Property& p : owned)
        if (p) p.getImpl()->destroy();
    Type::Impl::doDestroy(recursive, notify);
}

// Called from setOwningType(), which also sets the property's link back; calling this alone would
// leave the two sides out of step.
void StructuredType::Impl::addOwnedProperty(const Property& p) { m_properties.push_back(p); }
void StructuredType::Impl::removeOwnedProperty(const Property::Impl* p) {
    std::erase_if(m_properties, [p](const Property& q) { return q.getImpl() == p; });
}

// The base is initialized before m_dottedName, so widen() reads the dotted name before it is moved
// from.
Class::Impl::Impl(const Model& model, const boost::uuids::uuid& uuid, std::u16string name,
                  std::string dottedName, bool isAbstract)
    : StructuredType::Impl(model, uuid, widen(dottedName)),
      m_dottedName(std::move(dottedName)),
      m_abstract(isAbstract) {
    m_name = std::move(name);
}

const Class& Class::Impl::getMetaClass() const { return registry().classClass(); }

bool Class::Impl::conformsTo(const Type& other) const {
    // The walk starts at this class, so a class conforms to itself as well as to each superclass
    // above it. A null type matches nothing.
    for (const Class::Impl* c = this; c; c = c->m_superclass.getImpl())
        if (other.getImpl() == c) return true;
    return false;
}

void Class::Impl::setSuperclass(const Class& superclass) {
    if (!superclass.getImpl()) detail::raise("NoSuchType", {u"superclass of " + getQualifiedName()});
    // A cycle would make the superclass walks in conformsTo() and getAllProperties() endless. If B
    // extends A, making B the superclass of A visits B, then A, and raises; a class named as its
    // own superclass fails at the first step. The old superclass stays in place on failure.
    for (const Class::Impl* c = superclass.getImpl(); c; c = c->m_superclass.getImpl())
        if (c == this) detail::raise("CyclicSuperclass", {getQualifiedName()});
    m_superclass = superclass;
}

std::vector<Property> Class::Impl::getAllProperties() const {
    std::vector<const Class::Impl*> chain;
    for (const Class::Impl* c = this; c; c = c->m_superclass.getImpl()) chain.push_back(c);
    std::vector<Property> all;
    // The chain was gathered from this class upwards and is read backwards, so inherited
    // properties come first. For C extending B extending A, the result holds A's, then B's, then
    // C's. Properties of the same name are not merged.
    for (auto it = chain.rbegin(); it != chain.rend(); ++it)
        all.insert(all.end(), (*it)->m_properties.begin(), (*it)->m_properties.end());
    return all;
}

std::unique_ptr<ModelElement::Builder> Class::Impl::instantiateBuilder(const Model& model) const {
    // The factory arrives through MetaRegistry::registerType(), so a class cannot be instantiated
    // before that call has supplied one.
    if (!m_builderFactory) detail::raise("NoBuilderFactory", {getQualifiedName()});
    return m_builderFactory(model);
}

const Class& Class::metaClass() { return registry().classClass(); }

TypedElement::Impl::~Impl() = default;

void TypedElement::Impl::setType(const Type& type) {
    if (!type.getImpl()) detail::raise("NoSuchType", {u"type of " + getName()});
    m_type = type;
}

Property::Impl::Impl(const Model& model, const boost::uuids::uuid& uuid, std::u16string name,
                     ValueFlags multiplicity, bool containment)
    : TypedElement::Impl(model, uuid), m_multiplicity(multiplicity), m_containment(containment) {
    m_name = std::move(name);
}

const Class& Property::Impl::getMetaClass() const { return registry().propertyClass(); }

void Property::Impl::setOwningType(const StructuredType& owner) {
    // Works as Type::Impl::setOwningPackage() does: no change for the same owner, otherwise leave
    // the old list, switch the link, then join the new list.
    if (m_owningType == owner.getImpl()) return;
    if (m_owningType) m_owningType->removeOwnedProperty(this);
    m_owningType = owner.getImpl();
    if (m_owningType) m_owningType->addOwnedProperty(Property(this));
}

// ---------------------------------------------------------------------------
// Packages.

StringSequence::StringSequence(ModelElement::Impl* owner, Property::Impl* property, bool unique)
    : PrimitiveCollection(owner, property), m_unique(unique) {}

void StringSequence::genericAdd(const Value& v) {
    // A value without a payload is ignored. The payload is cast unchecked, so it must point to a
    // std::u16string; push_back() then applies the uniqueness rule.
    if (auto* s = static_cast<const std::u16string*>(v.getPayload())) push_back(*s);
}

void StringSequence::genericRemove(const Value& v) {
    auto* s = static_cast<const std::u16string*>(v.getPayload());
    if (!s) return;
    // Only the first equal string goes. An absent one returns before the operation opens, so
    // nothing is announced and no transaction starts.
    auto it = std::find(m_values.begin(), m_values.end(), *s);
    if (it == m_values.end()) return;
    Operation op(*this);
    modifying();
    m_values.erase(it);
    op.commit();
}

void StringSequence::push_back(const std::u16string& s) {
    // In a unique sequence a repeat is dropped silently, again before any transaction opens.
    if (m_unique && std::find(m_values.begin(), m_values.end(), s) != m_values.end()) return;
    Operation op(*this);
    modifying();
    m_values.push_back(s);
    op.commit();
}

void StringSequence::assign(const std::vector<std::u16string>& values) {
    std::vector<std::u16string> next;
    // When unique, the first occurrence keeps its place: {a, b, a} becomes {a, b}. The list is
    // finished before the operation opens, so only the swap is left to do inside it.
    for (const auto& v : values)
        if (!m_unique || std::find(next.begin(), next.end(), v) == next.end()) next.push_back(v);
    Operation op(*this);
    modifying();
    m_values.swap(next);
    op.commit();
}

namespace {
std::atomic<bool> g_importedUrisUnique{true};
}

void Package::Impl::setImportedUrisUnique(bool unique) noexcept { g_importedUrisUnique.store(unique); }

Package::Impl::Impl(const Model& model, const boost::uuids::uuid& uuid) : MetaElementImpl(model, uuid) {
    // The uniqueness setting is read once here; changing it later affects only packages created
    // afterwards. The null property means that AbstractOwnedCollection::announce() reports nothing
    // for this list.
    m_importedUris = std::make_unique<StringSequence>(this, nullptr, g_importedUrisUnique.load());
}

Package::Impl::~Impl() = default;

const Class& Package::Impl::getMetaClass() const { return registry().packageClass(); }

void Package::Impl::setName(const std::u16string& name) { m_name = name; }

void Package::Impl::doDestroy(bool recursive, bool notify) {
    // A package's types and sub-packages go with it, so that nothing it named
    // stays behind in the registry (where a package built again under the
    // same identities would meet them).
    const std::vector<Type> types = m_types;
    const std::vector<Package> nested = m_subPackages;
    const std::vector<ModelElement> built = m_built;
    // The loops run over copies, because the package's own lists may change as their members are
    // destroyed. The package itself goes last, through the base.
    for (const Type& t : types)
        if (t) t.getImpl()->destroy();
    for (const Package& p : nested)
        if (p) p.getImpl()->destroy();
    for (const ModelElement& e : built)
        if (e) e.getImpl()->destroy();
    MetaElementImpl::doDestroy(recursive, notify);
}

void Package::Impl::setParentPackage(const Package& parent) {
    if (m_parent == parent.getImpl()) return;
    // Walking up from the new parent finds this package if it would become its own ancestor. The
    // check comes before any link changes, so a refused move leaves the tree as it was.
    for (Package::Impl* p = parent.getImpl(); p; p = p->m_parent)
        if (p == this) detail::raise("CyclicPackage", {m_name});
    if (m_parent)
        std::erase_if(m_parent->m_subPackages, [this](const Package& q) { return q.getImpl() == this; });
    m_parent = parent.getImpl();
    if (m_parent) m_parent->m_subPackages.push_back(Package(this));
}

void Package::Impl::addOwnedType(const Type& t) { m_types.push_back(t); }
void Package::Impl::removeOwnedType(const Type::Impl* t) {
    std::erase_if(m_types, [t](const Type& q) { return q.getImpl() == t; });
}

Package Package::create(const Model& model, const boost::uuids::uuid& uuid) {
    return createIn<Package, Package::Impl>(model, uuid);
}

// ---------------------------------------------------------------------------
// Registry.

MetaRegistry* MetaRegistry::getInstance() {
    // Built once and never destroyed: meta handles live to process exit.
    static MetaRegistry* instance = new MetaRegistry();
    return instance;
}

MetaRegistry::MetaRegistry() : m_model(new Model::Impl(true)) {
    // Meta objects are built once, never undone.
    m_model.getImpl()->setKeepsHistory(false);
    // Must precede bootstrap(), during which registry() may be asked for meta classes.
    g_registry = this;
    try {
        bootstrap();
    } catch (...) {
        // The next getInstance() makes the registry again.
        g_registry = nullptr;
        throw;
    }
}

void MetaRegistry::bootstrap() {
    // Declared before the transaction and so destroyed after it: the model is still thawed if the
    // transaction has to roll back.
    Model::Thawer thaw = getFreezer().thaw();
    Transaction t = m_model.getImpl()->beginTransaction(true);
    auto makeClass = [&](const char* dotted) {
        std::string d(dotted);
        auto dot = d.rfind('.');
        // "rz.zero.Model" yields the simple name "Model", while the full dotted text becomes the
        // qualified name and the key in m_classNames.
        Class c = createIn<Class, Class::Impl>(m_model, ElementImpl::generateNewUuid(),
                                               widen(d.substr(dot + 1)), d, false);
        indexType(c);
        // The framework's own classes are scripting classes under their dotted names.
        c.getImpl()->setNames("", d, "");
        m_classNames[d] = c;
        return c;
    };
    m_modelElementClass = makeClass("rz.zero.ModelElement");
    m_modelClass = makeClass("rz.zero.Model");
    m_packageClass = makeClass("rz.zero.meta.Package");
    m_classClass = makeClass("rz.zero.meta.Class");
    m_propertyClass = makeClass("rz.zero.meta.Property");
    m_primitiveTypeClass = makeClass("rz.zero.meta.PrimitiveType");
    m_enumerationClass = makeClass("rz.zero.meta.Enumeration");
    m_structTypeClass = makeClass("rz.zero.meta.StructType");
    // These are indexed under their bare names, which is the form getPrimitiveType() must be
    // given.
    for (const char16_t* name : {u"UInteger64", u"UUID", u"String", u"Boolean", u"Integer32", u"UInteger8"}) {
        indexType(createIn<PrimitiveType, PrimitiveType::Impl>(m_model, ElementImpl::generateNewUuid(),
                                                               std::u16string(name)));
    }
    t.commit();
    // The bootstrap is not something anyone may undo.
    m_model.getImpl()->forgetHistory();
}

// One name can hold several live types, with the newest at the end. Takes the registry's lock
// itself.
void MetaRegistry::indexType(const Type& type) {
    std::lock_guard lock(m_mutex);
    std::vector<Type>& named = m_types[type.getImpl()->getQualifiedName()];
    // Types of the name that are gone (destroyed, or made by a build that
    // rolled back) can never be found again: they make room for this one.
    std::erase_if(named, [](const Type& t) { return !t; });
    named.push_back(type);
}

Type MetaRegistry::getType(const std::u16string& name) const {
    std::lock_guard lock(m_mutex);
    auto it = m_types.find(name);
    if (it == m_types.end()) return Type();
    // The newest live type wins. With T1 then T2 under one name, T2 is answered; once T2 is
    // destroyed, T1 is found again.
    for (auto t = it->second.rbegin(); t != it->second.rend(); ++t)
        if (*t) return *t;
    return Type();
}

PrimitiveType MetaRegistry::getPrimitiveType(const std::u16string& name) const {
    Type t = getType(name);
    // The name may belong to a class, enumeration or struct, so the kind is checked before the
    // handle is converted; a mismatch gives an empty handle.
    if (!t || !dynamic_cast<PrimitiveType::Impl*>(t.getImpl())) return PrimitiveType();
    return PrimitiveType(t);
}

Class MetaRegistry::getClassByName(const std::string& name) const {
    std::lock_guard lock(m_mutex);
    auto it = m_classNames.find(name);
    // A class that was destroyed may still have its entry here, so the handle is tested and an
    // empty one answered in its place.
    return it != m_classNames.end() && it->second ? it->second : Class();
}

void MetaRegistry::registerType(const Type& type, CollectionFactory collections, BuilderFactory builders) {
    // A null type and a type that is no class both end in a null cast and the same error; the null
    // one is reported with an empty name.
    auto* cls = dynamic_cast<Class::Impl*>(type.getImpl());
    if (!cls) detail::raise("NotAClass", {type.getImpl() ? type.getImpl()->getQualifiedName() : u""});
    std::lock_guard lock(m_mutex);
    cls->setFactories(collections, builders);
}

void MetaRegistry::registerTypeNames(const Type& type, const std::string& scoped, const std::string& dotted,
                                     const std::string& third) {
    auto* cls = dynamic_cast<Class::Impl*>(type.getImpl());
    if (!cls) detail::raise("NotAClass", {type.getImpl() ? type.getImpl()->getQualifiedName() : u""});
    std::lock_guard lock(m_mutex);
    cls->setNames(scoped, dotted, third);
    Class c(cls);
    // Only the scoped and dotted names become lookup keys; the third is just stored on the class.
    // Empty names are skipped, a key already in use passes to this class, and keys from an earlier
    // registration stay.
    if (!scoped.empty()) m_classNames[scoped] = c;
    if (!dotted.empty()) m_classNames[dotted] = c;
}

void MetaRegistry::registerRootPackage(const Package& package) {
    if (!package) detail::raise("InvalidPackage");
    std::lock_guard lock(m_mutex);
    // The key is the URI at this moment, so it must be set beforehand and a later change does not
    // move the entry. A second package with the same URI replaces the first.
    m_roots[package.getImpl()->getUri()] = package;
}

void MetaRegistry::unregisterRootPackage(const std::u16string& uri) {
    std::lock_guard lock(m_mutex);
    // This only drops the entry: the package is not destroyed, and an unknown URI does nothing.
    m_roots.erase(uri);
}

Package MetaRegistry::getRootPackage(const std::u16string& uri) const {
    std::lock_guard lock(m_mutex);
    auto it = m_roots.find(uri);
    return it == m_roots.end() ? Package() : it->second;
}

std::vector<Package> MetaRegistry::getRootPackages() const {
    std::lock_guard lock(m_mutex);
    // The caller gets a copy made under the lock and can walk it while others register packages.
    std::vector<Package> out;
    for (const auto& [uri, p] : m_roots) out.push_back(p);
    return out;
}

std::vector<Type> MetaRegistry::removeTypeForTesting(const std::u16string& name) {
    std::lock_guard lock(m_mutex);
    auto it = m_types.find(name);
    if (it == m_types.end()) return {};
    // The handles move to the caller, who can index the types again. The entries in m_classNames
    // stay, so getClassByName() can still find a removed class.
    std::vector<Type> removed = std::move(it->second);
    m_types.erase(it);
    return removed;
}

PropertySerializerRegistry* PropertySerializerRegistry::getInstance() {
    // Built on first use and, unlike the meta registry, destroyed at process exit.
    static PropertySerializerRegistry instance;
    return &instance;
}

// ---------------------------------------------------------------------------
// Meta-package base.

Package AbstractMetaPackage::createPackage(const std::u16string& name, const std::u16string& uri) {
    // The package is not registered here; registerRootPackage() is a separate step, which needs
    // the URI set below.
    MetaRegistry& r = registry();
    Package p = Package::create(r.getModel(), ElementImpl::generateNewUuid());
    p.getImpl()->setName(name);
    p.getImpl()->setUri(uri);
    return p;
}

Class AbstractMetaPackage::createClass(const std::u16string& name, const std::string& dottedName,
                                       bool isAbstract, const std::string& uuid) {
    MetaRegistry& r = registry();
    // A malformed uuid raises before the class is created. The class gets no owning package here,
    // and indexType() serves getType() only; getClassByName() needs registerTypeNames() as well.
    Class c = createIn<Class, Class::Impl>(r.getModel(), parseUuid(uuid), name, dottedName, isAbstract);
    r.indexType(c);
    return c;
}

Property AbstractMetaPackage::createProperty(const std::u16string& name, ValueFlags multiplicity,
                                             bool containment, const std::string& uuid) {
    return createIn<Property, Property::Impl>(registry().getModel(), parseUuid(uuid), name, multiplicity,
                                              containment);
}

void AbstractMetaPackage::setPropertyIndex(const Property& property, std::uint64_t index) {
    // This is the index that a collection of the property passes to its owner's notifyModifying().
    // The property handle must not be null.
    property.getImpl()->setIndex(index);
}

EnumerationType AbstractMetaPackage::createEnumeration(
    const Package& owner, const std::u16string& qualifiedName,
    std::vector<std::pair<std::u16string, std::int32_t>> literals) {
    MetaRegistry& r = registry();
    EnumerationType e = createIn<EnumerationType, EnumerationType::Impl>(
        r.getModel(), ElementImpl::generateNewUuid(), qualifiedName, std::move(literals));
    // Unlike createClass(), this links the owner itself and gives the type a new uuid each time,
    // so an enumeration is to be found by name, not by a fixed identity.
    e.getImpl()->setOwningPackage(owner);
    r.indexType(e);
    return e;
}

StructType AbstractMetaPackage::createStructType(const Package& owner, const std::u16string& qualifiedName) {
    MetaRegistry& r = registry();
    StructType s =
        createIn<StructType, StructType::Impl>(r.getModel(), ElementImpl::generateNewUuid(), qualifiedName);
    s.getImpl()->setOwningPackage(owner);
    r.indexType(s);
    return s;
}

void AbstractMetaPackage::registerRootPackage(const Package& package) {
    registry().registerRootPackage(package);
}

void AbstractMetaPackage::unregisterRootPackage(const std::u16string& uri) {
    registry().unregisterRootPackage(uri);
}

// ---------------------------------------------------------------------------
// Standard types.

PrimitiveType StandardTypes::uinteger64Meta;
PrimitiveType StandardTypes::uuidMeta;
PrimitiveType StandardTypes::stringMeta;
PrimitiveType StandardTypes::booleanMeta;

namespace internal {

PrimitiveType getPrimitiveTypeFromMetaRegistry(const std::u16string& name) {
    return MetaRegistry::getInstance()->getPrimitiveType(name);
}

/// The pointer a global handle holds, read and written atomically: readers
/// take no lock, so a fill publishes with a store that they can see.
struct StandardTypeSlot {
    static std::atomic_ref<ModelElement::Impl*> of(PrimitiveType& handle) noexcept {
        return std::atomic_ref<ModelElement::Impl*>(handle.m_impl);
    }
};

namespace {

/// Lets a fill give back the type it replaced only once no reader can still be
/// using it. A reader that dereferences a handle's type without holding a
/// reference of its own counts itself in one of two counters while it does; a
/// fill, once the new type is published, turns later readers to the other
/// counter and waits for the one it left to drain. A reader that counted
/// itself before that turn either is done before the fill reads its counter or
/// reads the handle after the fill's store (all of it sequentially consistent),
/// so the replaced type is never freed under it. Readers never wait.
class ReadGate {
public:
    class Reader {
    public:
        explicit Reader(ReadGate& gate) noexcept
            : m_gate(gate), m_side(gate.m_side.load(std::memory_order_seq_cst) & 1u) {
            m_gate.m_readers[m_side].fetch_add(1, std::memory_order_seq_cst);
        }
        ~Reader() { m_gate.m_readers[m_side].fetch_sub(1, std::memory_order_seq_cst); }
        Reader(const Reader&) = delete;
        Reader& operator=(const Reader&) = delete;

    private:
        ReadGate& m_gate;
        unsigned m_side;
    };

    /// After a new type is published: waits out every reader that may have
    /// read the one it replaced. Called by one fill at a time.
    void drain() noexcept {
        const unsigned left = m_side.fetch_add(1, std::memory_order_seq_cst) & 1u;
        while (m_readers[left].load(std::memory_order_seq_cst) != 0) std::this_thread::yield();
    }

private:
    std::atomic<unsigned> m_side{0};
    std::atomic<std::uint32_t> m_readers[2]{};
};

ReadGate g_readGate;
std::mutex g_fillMutex;

/// The type a handle holds while it tests true, read through the gate: a new
/// reference to it, or an empty handle when the handle tests false.
Type heldType(std::atomic_ref<ModelElement::Impl*> slot) {
    ReadGate::Reader reader(g_readGate);
    ModelElement::Impl* held = slot.load(std::memory_order_seq_cst);
    return held && held->isValid() ? Type(static_cast<Type::Impl*>(held)) : Type();
}

/// Fills a handle that tested false from the registry and answers a new
/// reference to what it holds then (empty while the registry has no such
/// type). Of fills that race, the first to publish stays; the others give
/// their look-up back, so the handle holds one reference.
Type fill(PrimitiveType& handle, const char16_t* name) {
    // Looked up before the fill's lock is taken: the look-up takes the
    // registry's lock, which a caller may already hold while it tests a value.
    PrimitiveType found = getPrimitiveTypeFromMetaRegistry(name);
    const std::atomic_ref<ModelElement::Impl*> slot = StandardTypeSlot::of(handle);
    ModelElement replaced;  // given back once the lock is released
    std::lock_guard lock(g_fillMutex);
    // Only a fill gives a handle's type back, so under this lock it is alive.
    ModelElement::Impl* held = slot.load(std::memory_order_seq_cst);
    if (held && held->isValid()) return Type(static_cast<Type::Impl*>(held));
    if (held != found.getImpl()) {
        slot.store(found.release(), std::memory_order_seq_cst);
        replaced = ModelElement::adopt(held);
        if (held) g_readGate.drain();
    }
    return Type(static_cast<Type::Impl*>(slot.load(std::memory_order_relaxed)));
}

}  // namespace

bool holdsStandardType(PrimitiveType& handle, const Type::Impl* type) noexcept {
    // The handle's type is only dereferenced when it is the caller's, whose
    // reference keeps it alive, so it is read without counting.
    const ModelElement::Impl* const candidate = type;
    const ModelElement::Impl* held = StandardTypeSlot::of(handle).load(std::memory_order_acquire);
    return candidate && held == candidate && held->isValid();
}

bool isStandardType(PrimitiveType& handle, const char16_t* name, const Type::Impl* type) {
    if (holdsStandardType(handle, type)) return true;  // the common case
    const std::atomic_ref<ModelElement::Impl*> slot = StandardTypeSlot::of(handle);
    const ModelElement::Impl* const candidate = type;
    {
        ReadGate::Reader reader(g_readGate);
        const ModelElement::Impl* held = slot.load(std::memory_order_seq_cst);
        if (held && held->isValid()) return candidate && held == candidate;
    }
    // Filled whatever the answer: a test that fails fills the handle too.
    const Type filled = fill(handle, name);
    return candidate && filled.getImpl() == type;
}

Type standardType(PrimitiveType& handle, const char16_t* name) {
    Type held = heldType(StandardTypeSlot::of(handle));
    if (held) return held;
    return fill(handle, name);
}

}  // namespace internal
}  // namespace rz::zero::meta

namespace rz::zero {

const meta::Class& Model::metaClass() { return meta::MetaRegistry::getInstance()->modelClass(); }

namespace internal {
bool isEnumType(const meta::Type& type) {
    return type.getImpl() && dynamic_cast<meta::EnumerationType::Impl*>(type.getImpl()) != nullptr;
}
}  // namespace internal

}  // namespace rz::zero
