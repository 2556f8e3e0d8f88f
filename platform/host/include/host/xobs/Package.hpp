// The host's registry of scripting packages and classes. Packages form a tree
// named by dotted names; each registered package owns its package information and
// the class informations added to it. The registry is process-wide, guarded by one
// recursive mutex (the host calls back into package information while holding it),
// and lives for the whole process: objects it hands out stay valid until
// xobs::testing::resetHost.
//
// Registering a name a second time replaces the information object: the old one
// is released, the package keeps its sub-packages and classes and is initialised
// again by the next initialize call; a class added again replaces its information.
#pragma once

#include "host/xobs/ClassInfo.hpp"
#include "host/xobs/Interned.hpp"
#include "host/xobs/PackageInfo.hpp"

#include <memory>
#include <string>
#include <vector>

/// Opaque host context handed to class look-ups; this host does not read it.
struct Zpw_VANTIX_fn;

namespace xobs {

namespace detail {
struct Registry;
}

class XOBClass;

class XOBPackage {
public:
    XOBPackage(const XOBPackage&) = delete;
    XOBPackage& operator=(const XOBPackage&) = delete;
    virtual ~XOBPackage();

    /// The registered package of that dotted name, or null when there is none.
    static XOBPackage* getPackage(const XOBInternedName& dottedName);
    /// Registers a top-level package under info->getName(). The host takes the
    /// object on entry, also when the call throws. A null info is ignored.
    static void addPackage(XOBPackageInfo* info);
    /// Initialises every registered package not initialised yet, parents first.
    static void initializeAll();

    /// Registers a sub-package under this package's dotted name, a dot and
    /// info->getName(). The host takes the object on entry, also when the call
    /// throws. A null info is ignored.
    virtual void addSubPackage(XOBPackageInfo* info);
    /// Registers a class of this package under its short name; `kind` is kept with
    /// it. The host takes the object on entry, also when the call throws. A null
    /// info is ignored.
    void addClass(XOBClassInfo* info, int kind);
    /// Calls the information's initializePackage once. When that throws, the
    /// package stays uninitialised and the exception propagates.
    void initialize();

    const std::string& getFullName() const noexcept { return m_fullName; }
    XOBPackage* getParent() const noexcept { return m_parent; }
    XOBPackageInfo* getInfo() const;
    bool isInitialized() const;
    /// The classes in the order they were first added.
    std::vector<XOBClass*> getClasses() const;

protected:
    XOBPackage(std::string fullName, XOBPackage* parent, std::unique_ptr<XOBPackageInfo> info);

private:
    friend struct detail::Registry;
    friend class XOBClass;

    std::string m_fullName;
    XOBPackage* m_parent;
    std::unique_ptr<XOBPackageInfo> m_info;
    std::vector<std::unique_ptr<XOBClass>> m_classes;
    bool m_initialized = false;
};

/// A class registered with the host.
class XOBClass {
public:
    XOBClass(const XOBClass&) = delete;
    XOBClass& operator=(const XOBClass&) = delete;
    ~XOBClass();

    /// The registered class of that dotted name, or null when there is none.
    static XOBClass* getClass(const XOBInternedName& dottedName, Zpw_VANTIX_fn* context);

    const XOBInternedName& getInternedName() const noexcept { return m_name; }
    XOBPackage* getPackage() const noexcept { return m_package; }
    XOBClassInfo* getInfo() const;
    int getKind() const;

private:
    friend class XOBPackage;
    friend struct detail::Registry;
    XOBClass(XOBInternedName name, XOBPackage* package, std::unique_ptr<XOBClassInfo> info, int kind);

    XOBInternedName m_name;
    XOBPackage* m_package;
    std::unique_ptr<XOBClassInfo> m_info;
    int m_kind;
};

}  // namespace xobs
