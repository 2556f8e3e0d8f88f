// The host's scripting package registry: interned names, packages, classes, the
// host's default bodies of package information and the test seam.
#include "host/hq.hpp"
#include "host/xobs/Package.hpp"
#include "host/xobs/Testing.hpp"

#include "Internal.hpp"

#include "foundation/i18n.hpp"

#include <algorithm>
#include <map>
#include <mutex>
#include <set>
#include <span>
#include <string_view>
#include <unordered_set>

namespace xobs {

namespace {

// Neither table is ever destroyed: interned names and registered objects may be
// used until the very end of the process, and information objects must not be
// released after the plug-in that made them has been unloaded.
struct InternTable {
    std::mutex mutex;
    // A node-based set keeps each string at its address when it rehashes, which the pointers held
    // by interned names depend on. Do not swap it for a container that moves its elements.
    std::unordered_set<std::string> names;
};
InternTable& internTable() {
    static InternTable* table = new InternTable;
    return *table;
}

/// Splits a dotted name at its last dot; a name without one has an empty owner.
std::pair<std::string, std::string> splitLast(const std::string& dotted) {
    // "qorv.vd.core" gives {"qorv.vd", "core"}, and "qorv" gives {"", "qorv"}. Callers take the
    // empty owner to mean that there is no parent to ask.
    const auto dot = dotted.rfind('.');
    if (dot == std::string::npos) return {std::string(), dotted};
    return {dotted.substr(0, dot), dotted.substr(dot + 1)};
}

std::string nameOf(XOBPackageInfo& info) {
    const char* name = info.getName();
    // A null name counts as empty, because a std::string must not be built from a null pointer.
    return name ? name : "";
}
std::string nameOf(const XOBClassInfo& info) {
    const char* name = info.getName();
    return name ? name : "";
}

}  // namespace

namespace internal {
// Equal texts get the same address: insert answers the string already there when the text is a
// duplicate. Empty text yields the default name and never enters the table.
XOBInternedBase<IdEmptyPolicy> makeInterned(std::string&& text) {
    if (text.empty()) return {};
    auto& table = internTable();
    std::lock_guard lock(table.mutex);
    return XOBInternedBase<IdEmptyPolicy>(&*table.names.insert(std::move(text)).first);
}
}  // namespace internal

namespace detail {

// Holds what is registered and hands out raw pointers to it. Packages own their classes, and
// `classes` only indexes those by dotted name, while `shipped` owns its own. The member functions
// here take no lock: whoever calls them holds `mutex`, except the constructor, which runs before
// anyone else can see the object.
struct Registry {
    // Recursive because plug-in callbacks run while it is held: initializePackage, initializeClass
    // and the attemptToLoad functions come back through addClass, addSubPackage or getClass on the
    // same thread and lock it again.
    std::recursive_mutex mutex;
    /// Every package by its dotted name; `order` keeps registration order.
    std::map<std::string, std::unique_ptr<XOBPackage>, std::less<>> packages;
    // Raw pointers into `packages`. Both must hold the same packages, since resetHost looks up
    // each entry here by its full name and uses the result unchecked.
    std::vector<XOBPackage*> order;
    // Does not own: the classes belong to the m_classes of their packages, so an entry must go
    // before its package does.
    std::map<std::string, XOBClass*, std::less<>> classes;
    std::set<std::string, std::less<>> hidden;
    std::vector<testing::HostCall> log;
    /// The classes the host ships; never reset.
    std::map<std::string, std::unique_ptr<XOBClass>, std::less<>> shipped;

    // The first call builds the registry, and the language makes other threads wait until the
    // constructor is done.
    static Registry& get() {
        static Registry* registry = new Registry;
        return *registry;
    }

    Registry();

    // A registered class wins over a shipped one with the same dotted name. This neither loads nor
    // defines anything; getClass adds both steps.
    XOBClass* findClass(const std::string& dotted) const {
        if (auto it = classes.find(dotted); it != classes.end()) return it->second;
        if (auto it = shipped.find(dotted); it != shipped.end()) return it->second.get();
        return nullptr;
    }

    // Keeps the class objects and their information, including information put in by
    // installShippedClassInfo. Only the recorded definition goes, so the next getClass runs
    // initializeClass again.
    void resetShipped() noexcept {
        for (auto& entry : shipped) entry.second->discardDefinition();
    }

    // For a name already shipped only the information is exchanged. The XOBClass stays at its
    // address, so pointers handed out earlier still lead to it.
    void ship(const std::string& dotted, std::unique_ptr<XOBClassInfo> info) {
        auto it = shipped.find(dotted);
        if (it != shipped.end()) {
            it->second->m_info = std::move(info);
            return;
        }
        std::unique_ptr<XOBClass> cls(
            new XOBClass(internal::makeInterned(std::string(dotted)), nullptr, std::move(info), 0));
        shipped.emplace(dotted, std::move(cls));
    }

    bool logging = true;

    // Callers record before they know the outcome, so look-ups that fail and additions that are
    // refused appear in the log too.
    void record(testing::HostCall::Kind kind, std::string name, std::string owner = {}) {
        if (logging) log.push_back({kind, std::move(name), std::move(owner)});
    }

    // Hiding also counts when the name is looked up as an owner: with "qorv.vd" hidden, an
    // unregistered "qorv.vd.core" can't be loaded on demand, while a registered one is still
    // found.
    XOBPackage* find(const std::string& dotted) const {
        if (hidden.count(dotted)) return nullptr;
        auto it = packages.find(dotted);
        return it == packages.end() ? nullptr : it->second.get();
    }

    /// Adds a package or gives an existing one its new information.
    void add(std::string fullName, XOBPackage* parent, std::unique_ptr<XOBPackageInfo> info) {
        // Adding a known name again keeps the XOBPackage, its classes and its place in `order`.
        // Clearing m_initialized makes the next initialize call the new information's
        // initializePackage.
        auto it = packages.find(fullName);
        if (it != packages.end()) {
            it->second->m_info = std::move(info);  // releases the old information
            it->second->m_initialized = false;
            return;
        }
        std::unique_ptr<XOBPackage> package(new XOBPackage(fullName, parent, std::move(info)));
        order.push_back(package.get());
        try {
            packages.emplace(std::move(fullName), std::move(package));
        } catch (...) {
            // The failed emplace has destroyed or will destroy the package, so its pointer must
            // leave `order` before the exception goes on.
            order.pop_back();
            throw;
        }
    }
};

}  // namespace detail

using detail::Registry;
using Kind = testing::HostCall::Kind;

// --- package information: the host's own bodies -------------------------------

bool XOBPackageInfo::attemptToLoadSubPackage(const char*) { return false; }
bool XOBPackageInfo::attemptToLoadClass(const char*) { return false; }
bool XOBPackageInfo::attemptToLoadFunction(const char*) { return false; }
bool XOBPackageInfo::attemptToLoadType(const char*) { return false; }

// This body never returns, which is what stops addClass and addSubPackage from registering the
// clashing name. After an override that returns, they carry on with the addition.
void XOBPackageInfo::throwErrorForDefinitionOfExistingName(const char* name) {
    struct Message : resource_core::BaseMsgID {
        explicit Message(const char* name) : BaseMsgID("VANTIX:class", "DefinitionOfExistingName", 0) {
            m_arguments.emplace_back(fl::i18n::utf8_to_ustring(name ? name : ""));
        }
    };
    foundation::core::except::Exception<resource_core::BaseMsgID> error{Message(name)};
    matrix::detail::do_legacy_hq_error(error);
    throw error;
}

// --- packages ----------------------------------------------------------------------

XOBPackage::XOBPackage(std::string fullName, XOBPackage* parent, std::unique_ptr<XOBPackageInfo> info)
    : m_fullName(std::move(fullName)), m_parent(parent), m_info(std::move(info)) {}

XOBPackage::~XOBPackage() = default;

// Looks in the registry first and then asks the parent's information, one level up only: for
// "a.b.c" the package "a.b" must already be registered, as "a" is not asked to load it. The
// package found is not initialised here.
XOBPackage* XOBPackage::getPackage(const XOBInternedName& dottedName) {
    auto& r = Registry::get();
    std::lock_guard lock(r.mutex);
    const std::string& name = dottedName.str();
    r.record(Kind::GetPackage, name);
    if (r.hidden.count(name)) return nullptr;  // not even loaded on demand
    if (XOBPackage* found = r.find(name)) return found;
    // Give the parent's information the chance to load the package on demand.
    const auto [owner, last] = splitLast(name);
    if (owner.empty()) return nullptr;
    XOBPackage* parent = r.find(owner);
    if (!parent || !parent->m_info->attemptToLoadSubPackage(last.c_str())) return nullptr;
    // The callback's true is not taken as proof. The second look-up answers null if no package was
    // registered under this exact name.
    return r.find(name);
}

void XOBPackage::addPackage(XOBPackageInfo* info) {
    // Owned from the first line, so an exception on the way to the registry still releases the
    // information.
    std::unique_ptr<XOBPackageInfo> owned(info);
    if (!owned) return;
    auto& r = Registry::get();
    std::lock_guard lock(r.mutex);
    // Copied out first, because the information itself is moved away in the call to add.
    std::string name = nameOf(*owned);
    r.record(Kind::AddPackage, name);
    r.add(std::move(name), nullptr, std::move(owned));
}

void XOBPackage::addSubPackage(XOBPackageInfo* info) {
    std::unique_ptr<XOBPackageInfo> owned(info);
    if (!owned) return;
    auto& r = Registry::get();
    std::lock_guard lock(r.mutex);
    const std::string name = nameOf(*owned);
    r.record(Kind::AddSubPackage, name, m_fullName);
    // Only a class of the same name is a conflict. A sub-package already registered under it gets
    // the new information through add instead.
    const bool isClass = std::any_of(m_classes.begin(), m_classes.end(),
                                     [&](const auto& c) { return nameOf(*c->m_info) == name; });
    if (isClass) m_info->throwErrorForDefinitionOfExistingName(name.c_str());
    // The short name becomes a dotted one here: "command" added to "qorv.vd" is registered as
    // "qorv.vd.command".
    r.add(m_fullName + "." + name, this, std::move(owned));
}

void XOBPackage::addClass(XOBClassInfo* info, int kind) {
    std::unique_ptr<XOBClassInfo> owned(info);
    if (!owned) return;
    auto& r = Registry::get();
    std::lock_guard lock(r.mutex);
    const std::string name = nameOf(*owned);
    r.record(Kind::AddClass, name, m_fullName);
    std::string fullName = m_fullName + "." + name;
    // Asks the map itself and not find, so a hidden package still counts as a clash.
    if (r.packages.count(fullName)) m_info->throwErrorForDefinitionOfExistingName(name.c_str());
    // Registering a class again keeps the XOBClass and every pointer to it; only its information
    // and kind change.
    if (auto it = r.classes.find(fullName); it != r.classes.end()) {
        it->second->m_info = std::move(owned);  // releases the old information
        it->second->m_kind = kind;
        return;
    }
    // Room is made first so that the push_back below can't fail. Otherwise `classes` could be left
    // with a pointer to a class that `added` has just destroyed.
    m_classes.reserve(m_classes.size() + 1);
    std::unique_ptr<XOBClass> added(
        new XOBClass(internal::makeInterned(std::string(fullName)), this, std::move(owned), kind));
    r.classes.emplace(std::move(fullName), added.get());
    m_classes.push_back(std::move(added));
}

// The flag is set only once initializePackage has returned, so a package whose initialisation
// threw is tried again on the next call.
void XOBPackage::initialize() {
    auto& r = Registry::get();
    std::lock_guard lock(r.mutex);
    if (m_initialized) return;
    m_info->initializePackage(this);
    m_initialized = true;
}

// Walks by index because initialising may append to `order` and reallocate it, which would
// invalidate an iterator. An exception ends the walk; packages already initialised are skipped
// next time.
void XOBPackage::initializeAll() {
    auto& r = Registry::get();
    std::lock_guard lock(r.mutex);
    // Packages registered while initialising are visited too; parents come first
    // because a package can only be added below one registered before it.
    for (std::size_t i = 0; i < r.order.size(); ++i) r.order[i]->initialize();
}

// The information stays the registry's: adding the same package name again releases the object
// this pointer leads to.
XOBPackageInfo* XOBPackage::getInfo() const {
    std::lock_guard lock(Registry::get().mutex);
    return m_info.get();
}

bool XOBPackage::isInitialized() const {
    std::lock_guard lock(Registry::get().mutex);
    return m_initialized;
}

// The list is a copy in registration order, so a caller can walk it while classes are added. The
// classes themselves still belong to the package.
std::vector<XOBClass*> XOBPackage::getClasses() const {
    std::lock_guard lock(Registry::get().mutex);
    std::vector<XOBClass*> result;
    result.reserve(m_classes.size());
    for (const auto& c : m_classes) result.push_back(c.get());
    return result;
}

// --- classes -----------------------------------------------------------------------

namespace {

/// Information of a class the host ships: no definition of its own; its
/// instances hold their values themselves.
class ShippedClassInfo final : public factory::XobsFactoryClassInfo {
public:
    // From "qorv.vd.core.EventScope" the base gets the short name "EventScope" and the full dotted
    // name.
    ShippedClassInfo(const std::string& dotted, bool enumeration)
        : XobsFactoryClassInfo(splitLast(dotted).second, dotted), m_enumeration(enumeration) {}
    // Adds no steps, so the class counts as defined with an empty definition after its first
    // look-up.
    void initializeClass(XOBClass*) override {}
    int reservedQuery1() const override { return 0; }
    // Nothing to do, as the destructor of XOBInterface destroys a value the object holds.
    void destroyInstance(XOBInterface*, void*) override {}
    bool reservedQuery3() const override { return true; }
    bool isEnumeration() const override { return m_enumeration; }

private:
    bool m_enumeration;
};

// What the host ships: the core packages' enumerations with their literals and
// value structures, the classes the command package refers to, and the
// framework's scripting classes (whose information the framework installs over
// these).
struct ShippedEnumeration {
    const char* name;
    // Views one of the constant arrays below, so the spans given out by enumerationLiterals stay
    // valid for the whole run.
    std::span<const EnumerationLiteral> literals;
};
// script::enumeration accepts exactly the values listed: 0 to 3 for this class, while 4 is refused
// with an error.
constexpr EnumerationLiteral kConnectionSpecLiterals[] = {
    {"Direct", 0}, {"Auto", 1}, {"Orthogonal", 2}, {"Curved", 3}};
constexpr EnumerationLiteral kEventScopeLiterals[] = {{"Local", 0}, {"Scoped", 1}, {"Global", 2}};
// The registry's constructor and enumerationLiterals both read this table, so one entry here both
// ships an enumeration and makes its literals known.
constexpr ShippedEnumeration kShippedEnumerations[] = {
    {"qorv.vd.core.ConnectionSpec", kConnectionSpecLiterals},
    {"qorv.vd.core.EventScope", kEventScopeLiterals},
};
const char* const kShippedClasses[] = {
    "qorv.vd.modelHierarchy.SubsystemParams",
    "qorv.vd.modelHierarchy.ModelBlockParams",
    "qorv.vd.modelHierarchy.AnonymousBlockParams",
    "qorv.vd.core.BlockSource",
    "qorv.vd.modelHierarchy.AnonymousBlockNode",
    "diagram.editor.command.ActionOrigin",
    "diagram.editor.command.Command",
    "rz.zero.Model",
    "rz.zero.meta.Class",
    "rz.zero.PrimitiveSequence",
    "rz.zero.PrimitiveAssociativeCollection",
    "rz.zero.PrimitiveSet",
    "rz.zero.Sequence",
    "rz.zero.Map",
    "rz.zero.Multimap",
    "rz.zero.Set",
};

}  // namespace

// Runs inside the initialisation of the static in get(), so nothing called from here may go
// through Registry::get(). That is why it uses ship directly and not installShippedClassInfo.
detail::Registry::Registry() {
    for (const ShippedEnumeration& e : kShippedEnumerations)
        ship(e.name, std::make_unique<ShippedClassInfo>(e.name, true));
    for (const char* name : kShippedClasses) ship(name, std::make_unique<ShippedClassInfo>(name, false));
}

std::span<const EnumerationLiteral> enumerationLiterals(std::string_view dottedName) noexcept {
    // A constant table: no lock.
    for (const ShippedEnumeration& e : kShippedEnumerations)
        if (dottedName == e.name) return e.literals;
    // An unknown name has no literals, which makes script::enumeration refuse any value for it.
    return {};
}

void installShippedClassInfo(const std::string& dottedName, std::unique_ptr<XOBClassInfo> info) {
    auto& r = Registry::get();
    std::lock_guard lock(r.mutex);
    r.ship(dottedName, std::move(info));
}

XOBClass::XOBClass(XOBInternedName name, XOBPackage* package, std::unique_ptr<XOBClassInfo> info, int kind)
    : m_name(name), m_package(package), m_info(std::move(info)), m_kind(kind) {}

// The body runs before the members go, so method and property records are released while the class
// information still exists.
XOBClass::~XOBClass() { discardDefinition(); }

// Finds a registered or shipped class, or else lets the information of the owning package load it,
// and then defines it before handing it out. Classes are therefore defined on first look-up, not
// when addClass registers them.
XOBClass* XOBClass::getClass(const XOBInternedName& dottedName, Zpw_VANTIX_fn*) {
    auto& r = Registry::get();
    std::lock_guard lock(r.mutex);
    const std::string& name = dottedName.str();
    r.record(Kind::GetClass, name);
    XOBClass* found = r.findClass(name);
    if (!found) {
        const auto [owner, last] = splitLast(name);
        XOBPackage* package = owner.empty() ? nullptr : r.find(owner);
        if (!package || !package->m_info->attemptToLoadClass(last.c_str())) return nullptr;
        found = r.findClass(name);
        if (!found) return nullptr;
    }
    // May throw what initializeClass throws. The class then stays registered but undefined, and
    // the next look-up tries again.
    found->define();
    return found;
}

void XOBClass::define() {
    // Under the registry's lock. A class that defines itself again (through a
    // look-up of its own name) sees itself as being defined.
    if (m_defined || m_defining || !m_info) return;
    m_defining = true;
    try {
        // The callback fills m_steps, m_methods and m_properties through addSuperclass, addMethod
        // and addProperty on this same class.
        m_info->initializeClass(this);
    } catch (...) {
        m_defining = false;
        // Drops the records made before the failure; a second attempt would otherwise add them
        // twice.
        discardDefinition();
        throw;
    }
    m_defining = false;
    m_defined = true;
}

void XOBClass::discardDefinition() noexcept {
    // Steps go first because they hold raw pointers to the properties and methods released next.
    m_steps.clear();
    m_properties.clear();
    m_methods.clear();
    m_defined = false;
}

// Stores just the name. The superclass need not exist yet, since superclassOf looks it up when a
// member is searched.
void XOBClass::addSuperclass(const XOBInternedName& name, int a, int b, int c) {
    std::lock_guard lock(Registry::get().mutex);
    DefinitionStep step{DefinitionStep::Kind::Superclass, name, {a, b, c}, nullptr, nullptr};
    m_steps.push_back(step);
}

void XOBClass::addMethod(XOBMethodInfo* method) {
    std::unique_ptr<XOBMethodInfo> owned(method);
    if (!owned) return;
    std::lock_guard lock(Registry::get().mutex);
    // Reserving first means the step can be appended without reallocating once m_methods owns the
    // record, so a method never ends up without its step.
    m_steps.reserve(m_steps.size() + 1);
    m_methods.push_back(std::move(owned));
    // The raw pointer is still good after the move above, which passed on ownership and left the
    // record where it was.
    m_steps.push_back({DefinitionStep::Kind::Method, {}, {0, 0, 0}, method, nullptr});
}

void XOBClass::addProperty(XOBPropInfo* property) {
    std::unique_ptr<XOBPropInfo> owned(property);
    if (!owned) return;
    std::lock_guard lock(Registry::get().mutex);
    // Same order as in addMethod, for the same reason.
    m_steps.reserve(m_steps.size() + 1);
    m_properties.push_back(std::move(owned));
    m_steps.push_back({DefinitionStep::Kind::Property, {}, {0, 0, 0}, nullptr, property});
}

bool XOBClass::isDefined() const {
    std::lock_guard lock(Registry::get().mutex);
    return m_defined;
}

// The steps are copies, but their method and property pointers lead to records the class owns,
// which end when its definition is discarded.
std::vector<XOBClass::DefinitionStep> XOBClass::getDefinition() const {
    std::lock_guard lock(Registry::get().mutex);
    return m_steps;
}

// Takes no lock of its own; findMethod and findProperty hold it. Going through findClass keeps the
// look-up out of the log and loads nothing, and defining the superclass makes its members
// available to the search.
XOBClass* XOBClass::superclassOf(const DefinitionStep& step) const {
    XOBClass* super = Registry::get().findClass(step.superclass.str());
    if (super) super->define();
    return super;
}

// Own methods come first, then the superclasses depth first in the order they were added, and the
// first match wins. So a class overrides its superclasses by name. This class is searched as it
// stands, without being defined here.
XOBMethodInfo* XOBClass::findMethod(const std::string& name) const {
    std::lock_guard lock(Registry::get().mutex);
    for (const auto& m : m_methods)
        if (name == m->getName()) return m.get();
    for (const auto& step : m_steps)
        if (step.kind == DefinitionStep::Kind::Superclass)
            if (XOBClass* super = superclassOf(step); super && super != this)
                if (XOBMethodInfo* m = super->findMethod(name)) return m;
    return nullptr;
}

// Searches in the same order as findMethod.
XOBPropInfo* XOBClass::findProperty(const std::string& name) const {
    std::lock_guard lock(Registry::get().mutex);
    for (const auto& p : m_properties)
        if (name == p->getName()) return p.get();
    for (const auto& step : m_steps)
        if (step.kind == DefinitionStep::Kind::Superclass)
            if (XOBClass* super = superclassOf(step); super && super != this)
                if (XOBPropInfo* p = super->findProperty(name)) return p;
    return nullptr;
}

XOBClassInfo* XOBClass::getInfo() const {
    std::lock_guard lock(Registry::get().mutex);
    return m_info.get();
}

int XOBClass::getKind() const {
    std::lock_guard lock(Registry::get().mutex);
    return m_kind;
}

// --- the end of host objects ------------------------------------------------------

void detail::hostObjectEnded(XOBInterface* object, void* bound) noexcept {
    // Stays null when the object has no class name or its class is not registered; then only the
    // binding is dropped.
    XOBClassInfo* info = nullptr;
    {
        auto& r = Registry::get();
        std::lock_guard lock(r.mutex);
        if (!object->getClassName().empty())
            if (XOBClass* cls = r.findClass(object->getClassName().str())) info = cls->getInfo();
    }
    if (info) {
        // This function is noexcept, so an exception that got out of it would end the process. The
        // call is made after the block above has given its lock back.
        try {
            info->destroyInstance(object, bound);
        } catch (...) {
            // destroyInstance raises nothing of its own; a host object ends regardless.
        }
    }
    // Must come after destroyInstance: BindingRegistry::remove recognises the ending object by the
    // binding it still carries. If destroyInstance has removed that binding, this call finds none
    // and returns.
    forgetHostObject(object);
}

// --- the host's bodies of class, property and method information ------------------

bool XOBClassInfo::isPropertyNameReservedByThisClass(const char*) const { return false; }
bool XOBClassInfo::canOtherClassContainThisClass() const { return true; }
bool XOBClassInfo::canThisClassContainOtherClass() const { return true; }
bool XOBClassInfo::attemptToLoadProperty(const char*) { return false; }
bool XOBClassInfo::attemptToLoadMethod(const char*) { return false; }
bool XOBClassInfo::attemptToLoadEvent(const char*) { return false; }
void XOBClassInfo::instanceLoaded(XOBInterface*) {}
bool XOBClassInfo::customSave(XOBInterface*) { return false; }
bool XOBClassInfo::customLoad(XOBInterface*) { return false; }
std::vector<XOBInterface*> XOBClassInfo::getChildrenOfInstance(XOBInterface*) const { return {}; }

std::vector<std::string> XOBPropInfo::getInterfaces() const { return {}; }
const char* XOBPropInfo::getDefiningClassName() const { return nullptr; }

// --- test seam -----------------------------------------------------------------------

namespace testing {

std::string toString(const HostCall& call) {
    switch (call.kind) {
        case HostCall::Kind::GetClass:
            return "getClass(" + call.name + ")";
        case HostCall::Kind::GetPackage:
            return "getPackage(" + call.name + ")";
        case HostCall::Kind::AddPackage:
            return "addPackage(" + call.name + ")";
        case HostCall::Kind::AddSubPackage:
            return "addSubPackage(" + call.owner + ": " + call.name + ")";
        case HostCall::Kind::AddClass:
            return "addClass(" + call.owner + ": " + call.name + ")";
    }
    // Reached only by a kind outside the enumerators.
    return "?";
}

std::vector<HostCall> hostCalls() {
    auto& r = Registry::get();
    std::lock_guard lock(r.mutex);
    return r.log;
}

std::vector<std::string> hostCallLog() {
    std::vector<std::string> out;
    // Walks a copy of the log, so the formatting runs without the registry's lock.
    for (const auto& call : hostCalls()) out.push_back(toString(call));
    return out;
}

void setHostCallLogging(bool on) {
    auto& r = Registry::get();
    std::lock_guard lock(r.mutex);
    r.logging = on;
}

void clearHostCalls() {
    auto& r = Registry::get();
    std::lock_guard lock(r.mutex);
    r.log.clear();
}

void resetHost() {
    auto& r = Registry::get();
    // The packages are moved here under the lock and destroyed after it is given back, so
    // destructors of plug-in information don't run under it. They are reset one by one because the
    // map's own destruction promises no children-first order.
    std::map<std::string, std::unique_ptr<XOBPackage>, std::less<>> packages;
    std::vector<XOBPackage*> order;
    {
        std::lock_guard lock(r.mutex);
        packages.swap(r.packages);
        order.swap(r.order);
        // Emptied while the packages still own the classes, so no look-up can meet a pointer to a
        // destroyed one.
        r.classes.clear();
        r.hidden.clear();
        r.resetShipped();
        r.log.clear();
    }
    // Children before parents: the reverse of registration order.
    for (auto it = order.rbegin(); it != order.rend(); ++it)
        packages.find((*it)->getFullName())->second.reset();
}

// The name need not be registered yet: a package added under it later is hidden as well.
void hidePackage(std::string dottedName) {
    auto& r = Registry::get();
    std::lock_guard lock(r.mutex);
    r.hidden.insert(std::move(dottedName));
}

}  // namespace testing
}  // namespace xobs
