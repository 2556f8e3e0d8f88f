// The host's scripting package registry: interned names, packages, classes, the
// host's default bodies of package information and the test seam.
#include "host/hq.hpp"
#include "host/xobs/Package.hpp"
#include "host/xobs/Testing.hpp"

#include "foundation/i18n.hpp"

#include <algorithm>
#include <map>
#include <mutex>
#include <set>
#include <unordered_set>

namespace xobs {

namespace {

// Neither table is ever destroyed: interned names and registered objects may be
// used until the very end of the process, and information objects must not be
// released after the plug-in that made them has been unloaded.
struct InternTable {
    std::mutex mutex;
    std::unordered_set<std::string> names;
};
InternTable& internTable() {
    static InternTable* table = new InternTable;
    return *table;
}

/// Splits a dotted name at its last dot; a name without one has an empty owner.
std::pair<std::string, std::string> splitLast(const std::string& dotted) {
    const auto dot = dotted.rfind('.');
    if (dot == std::string::npos) return {std::string(), dotted};
    return {dotted.substr(0, dot), dotted.substr(dot + 1)};
}

std::string nameOf(XOBPackageInfo& info) {
    const char* name = info.getName();
    return name ? name : "";
}
std::string nameOf(const XOBClassInfo& info) {
    const char* name = info.getName();
    return name ? name : "";
}

}  // namespace

namespace internal {
XOBInternedBase<IdEmptyPolicy> makeInterned(std::string&& text) {
    if (text.empty()) return {};
    auto& table = internTable();
    std::lock_guard lock(table.mutex);
    return XOBInternedBase<IdEmptyPolicy>(&*table.names.insert(std::move(text)).first);
}
}  // namespace internal

namespace detail {

struct Registry {
    std::recursive_mutex mutex;
    /// Every package by its dotted name; `order` keeps registration order.
    std::map<std::string, std::unique_ptr<XOBPackage>, std::less<>> packages;
    std::vector<XOBPackage*> order;
    std::map<std::string, XOBClass*, std::less<>> classes;
    std::set<std::string, std::less<>> hidden;
    std::vector<testing::HostCall> log;

    static Registry& get() {
        static Registry* registry = new Registry;
        return *registry;
    }

    void record(testing::HostCall::Kind kind, std::string name, std::string owner = {}) {
        log.push_back({kind, std::move(name), std::move(owner)});
    }

    XOBPackage* find(const std::string& dotted) const {
        if (hidden.count(dotted)) return nullptr;
        auto it = packages.find(dotted);
        return it == packages.end() ? nullptr : it->second.get();
    }

    /// Adds a package or gives an existing one its new information.
    void add(std::string fullName, XOBPackage* parent, std::unique_ptr<XOBPackageInfo> info) {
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
    return r.find(name);
}

void XOBPackage::addPackage(XOBPackageInfo* info) {
    std::unique_ptr<XOBPackageInfo> owned(info);
    if (!owned) return;
    auto& r = Registry::get();
    std::lock_guard lock(r.mutex);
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
    const bool isClass = std::any_of(m_classes.begin(), m_classes.end(),
                                     [&](const auto& c) { return nameOf(*c->m_info) == name; });
    if (isClass) m_info->throwErrorForDefinitionOfExistingName(name.c_str());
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
    if (r.packages.count(fullName)) m_info->throwErrorForDefinitionOfExistingName(name.c_str());
    if (auto it = r.classes.find(fullName); it != r.classes.end()) {
        it->second->m_info = std::move(owned);  // releases the old information
        it->second->m_kind = kind;
        return;
    }
    m_classes.reserve(m_classes.size() + 1);
    std::unique_ptr<XOBClass> added(
        new XOBClass(internal::makeInterned(std::string(fullName)), this, std::move(owned), kind));
    r.classes.emplace(std::move(fullName), added.get());
    m_classes.push_back(std::move(added));
}

void XOBPackage::initialize() {
    auto& r = Registry::get();
    std::lock_guard lock(r.mutex);
    if (m_initialized) return;
    m_info->initializePackage(this);
    m_initialized = true;
}

void XOBPackage::initializeAll() {
    auto& r = Registry::get();
    std::lock_guard lock(r.mutex);
    // Packages registered while initialising are visited too; parents come first
    // because a package can only be added below one registered before it.
    for (std::size_t i = 0; i < r.order.size(); ++i) r.order[i]->initialize();
}

XOBPackageInfo* XOBPackage::getInfo() const {
    std::lock_guard lock(Registry::get().mutex);
    return m_info.get();
}

bool XOBPackage::isInitialized() const {
    std::lock_guard lock(Registry::get().mutex);
    return m_initialized;
}

std::vector<XOBClass*> XOBPackage::getClasses() const {
    std::lock_guard lock(Registry::get().mutex);
    std::vector<XOBClass*> result;
    result.reserve(m_classes.size());
    for (const auto& c : m_classes) result.push_back(c.get());
    return result;
}

// --- classes -----------------------------------------------------------------------

XOBClass::XOBClass(XOBInternedName name, XOBPackage* package, std::unique_ptr<XOBClassInfo> info, int kind)
    : m_name(name), m_package(package), m_info(std::move(info)), m_kind(kind) {}

XOBClass::~XOBClass() = default;

XOBClass* XOBClass::getClass(const XOBInternedName& dottedName, Zpw_VANTIX_fn*) {
    auto& r = Registry::get();
    std::lock_guard lock(r.mutex);
    const std::string& name = dottedName.str();
    r.record(Kind::GetClass, name);
    auto lookup = [&]() -> XOBClass* {
        auto it = r.classes.find(name);
        return it == r.classes.end() ? nullptr : it->second;
    };
    if (XOBClass* found = lookup()) return found;
    const auto [owner, last] = splitLast(name);
    XOBPackage* package = owner.empty() ? nullptr : r.find(owner);
    if (!package || !package->m_info->attemptToLoadClass(last.c_str())) return nullptr;
    return lookup();
}

XOBClassInfo* XOBClass::getInfo() const {
    std::lock_guard lock(Registry::get().mutex);
    return m_info.get();
}

int XOBClass::getKind() const {
    std::lock_guard lock(Registry::get().mutex);
    return m_kind;
}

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
    return "?";
}

std::vector<HostCall> hostCalls() {
    auto& r = Registry::get();
    std::lock_guard lock(r.mutex);
    return r.log;
}

std::vector<std::string> hostCallLog() {
    std::vector<std::string> out;
    for (const auto& call : hostCalls()) out.push_back(toString(call));
    return out;
}

void clearHostCalls() {
    auto& r = Registry::get();
    std::lock_guard lock(r.mutex);
    r.log.clear();
}

void resetHost() {
    auto& r = Registry::get();
    std::map<std::string, std::unique_ptr<XOBPackage>, std::less<>> packages;
    std::vector<XOBPackage*> order;
    {
        std::lock_guard lock(r.mutex);
        packages.swap(r.packages);
        order.swap(r.order);
        r.classes.clear();
        r.hidden.clear();
        r.log.clear();
    }
    // Children before parents: the reverse of registration order.
    for (auto it = order.rbegin(); it != order.rend(); ++it)
        packages.find((*it)->getFullName())->second.reset();
}

void hidePackage(std::string dottedName) {
    auto& r = Registry::get();
    std::lock_guard lock(r.mutex);
    r.hidden.insert(std::move(dottedName));
}

}  // namespace testing
}  // namespace xobs
