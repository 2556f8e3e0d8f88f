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
#include "host/xobs/Method.hpp"
#include "host/xobs/PackageInfo.hpp"
#include "host/xobs/Property.hpp"

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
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

class XOBMethodInfo;
class XOBPropInfo;

/// A class registered with the host, or one the host ships itself (the
/// framework's and the core packages' classes, which belong to no package).
///
/// A class is defined lazily: the first getClass of it runs its information's
/// initializeClass with the class itself as the definer, which keeps an ordered
/// record of what it is given and owns the method objects (released through their
/// deleting destructor) and property records (released with delete). A definition
/// that throws is discarded whole and the exception propagates, so the next
/// getClass defines the class again.
class XOBClass {
public:
    /// One step of a class definition, in the order the definer was given it.
    struct DefinitionStep {
        enum class Kind { Superclass, Method, Property };
        Kind kind;
        XOBInternedName superclass;
        int superclassArguments[3] = {0, 0, 0};
        XOBMethodInfo* method = nullptr;
        XOBPropInfo* property = nullptr;
    };

    XOBClass(const XOBClass&) = delete;
    XOBClass& operator=(const XOBClass&) = delete;
    ~XOBClass();

    /// The class of that dotted name, defined first when it is not yet; null when
    /// there is none. Exceptions of the definition propagate.
    static XOBClass* getClass(const XOBInternedName& dottedName, Zpw_VANTIX_fn* context);

    const XOBInternedName& getInternedName() const noexcept { return m_name; }
    /// The package the class was added to; null for a class the host ships.
    XOBPackage* getPackage() const noexcept { return m_package; }
    XOBClassInfo* getInfo() const;
    int getKind() const;

    // The definer's operations. Each takes what it is given on entry, also when
    // it throws.
    void addSuperclass(const XOBInternedName& name, int a, int b, int c);
    void addMethod(XOBMethodInfo* method);
    void addProperty(XOBPropInfo* property);

    bool isDefined() const;
    /// The definition's steps, in order.
    std::vector<DefinitionStep> getDefinition() const;
    /// The method or property of that name, of this class or a superclass; null
    /// when none.
    XOBMethodInfo* findMethod(const std::string& name) const;
    XOBPropInfo* findProperty(const std::string& name) const;

private:
    friend class XOBPackage;
    friend struct detail::Registry;
    XOBClass(XOBInternedName name, XOBPackage* package, std::unique_ptr<XOBClassInfo> info, int kind);
    void define();
    void discardDefinition() noexcept;
    XOBClass* superclassOf(const DefinitionStep& step) const;

    XOBInternedName m_name;
    XOBPackage* m_package;
    std::unique_ptr<XOBClassInfo> m_info;
    int m_kind;
    bool m_defined = false;
    bool m_defining = false;
    std::vector<DefinitionStep> m_steps;
    std::vector<std::unique_ptr<XOBMethodInfo>> m_methods;
    std::vector<std::unique_ptr<XOBPropInfo>> m_properties;
};

/// A literal of an enumeration class: its name and its 32-bit value.
struct EnumerationLiteral {
    const char* name;
    std::int32_t value;
};

/// The literals, in order, of the enumeration class of that dotted name that the
/// host ships; empty for any other class. The host makes no enumeration object
/// for a script over a value that names none of them.
std::span<const EnumerationLiteral> enumerationLiterals(std::string_view dottedName) noexcept;

/// Gives a class the host ships its information (the framework installs its
/// own); the class is added when the host did not ship it yet. Classes the host
/// ships outlive resetHost.
void installShippedClassInfo(const std::string& dottedName, std::unique_ptr<XOBClassInfo> info);

}  // namespace xobs
