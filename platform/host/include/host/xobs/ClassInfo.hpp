// Class information: the interface through which a plug-in describes one of its
// scripting classes to the host, and the factory base that holds its two names.
// The host owns a class information once XOBPackage::addClass has taken it and
// releases it with `delete`, i.e. through its deleting destructor, so a class
// allocated some other way (calloc) pairs that with its own operator delete.
#pragma once

#include <string>
#include <utility>

namespace xobs {

/// The host interface of class information. Further queries of the host (class
/// definition, instance release, the flags) join this table as the host grows.
class XOBClassInfo {
public:
    XOBClassInfo() = default;
    XOBClassInfo(const XOBClassInfo&) = delete;
    XOBClassInfo& operator=(const XOBClassInfo&) = delete;
    virtual ~XOBClassInfo() = default;

    /// The short class name ("AutoGroup").
    virtual const char* getName() const = 0;
    /// The dotted class name ("qorv.vd.command.AutoGroup").
    virtual const char* getQualifiedName() const = 0;
    /// The name the host shows for the class.
    virtual const char* getFullName() const = 0;
};

namespace factory {

/// Base of factory-made class information: holds the short and the dotted name.
class XobsFactoryClassInfo : public XOBClassInfo {
public:
    XobsFactoryClassInfo(std::string name, std::string qualifiedName)
        : m_name(std::move(name)), m_qualifiedName(std::move(qualifiedName)) {}

    const char* getName() const override { return m_name.c_str(); }
    const char* getQualifiedName() const override { return m_qualifiedName.c_str(); }
    const char* getFullName() const override { return getQualifiedName(); }

protected:
    std::string m_name;
    std::string m_qualifiedName;
};

}  // namespace factory
}  // namespace xobs
