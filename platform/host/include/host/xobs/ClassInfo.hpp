// Class information: the interface through which a plug-in describes one of its
// scripting classes to the host, in the host's slot order, and the factory base
// that holds its two names. Bodies marked "host default" are the interface's own
// inline answers; the rest are the host library's or left to the plug-in.
// The host owns a class information once XOBPackage::addClass has taken it and
// releases it with `delete`, i.e. through its deleting destructor, so a class
// allocated some other way (calloc) pairs that with its own operator delete.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace xobs {

class XOBClass;
class XOBInterface;
class XOBModule;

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
    virtual int getAccess() const { return 0; }
    /// Defines the class on the class object under definition.
    virtual void initializeClass(XOBClass* definer) = 0;
    // The host does not name the three queries reservedQuery1..3; their slots
    // only have to be where the host expects them.
    virtual int reservedQuery1() const = 0;
    /// Called once when a host object of the class ends, with what was bound to it.
    virtual void destroyInstance(XOBInterface* hostObject, void* bound) = 0;
    virtual void updateInstance(void* /*object*/) {}
    virtual bool reservedQuery2() const = 0;
    virtual bool isHidden() const { return false; }
    virtual bool isCompatibleInexactProperties() const { return false; }
    virtual bool isFullNameDisplayed() const { return false; }
    virtual bool isPropertyNameReservedByThisClass(const char* name) const;
    virtual bool canOtherClassContainThisClass() const;
    virtual bool canThisClassContainOtherClass() const;
    virtual bool reservedQuery3() const = 0;
    virtual bool isHandleCompatible() const { return false; }
    virtual bool isEnumeration() const { return false; }
    virtual int getConnectAccess() const { return 0; }
    virtual int getConnectivity() const { return 0; }
    virtual bool areChildrenSaved() const { return true; }
    virtual bool isAbstract() const { return false; }
    virtual bool useClassDefaultsOnLoad() const { return false; }
    virtual bool isSealed() const { return false; }
    virtual bool isPropertyTruncationAllowed() const { return false; }
    virtual bool isConstructedOnLoad() const { return true; }
    virtual bool arePropertiesCaseInsensitive() const { return false; }
    virtual bool isInstanceLeaf() const {
        const int c = getConnectivity();
        return c == 0 || c == 2;
    }
    virtual bool isDestructible() const { return true; }
    virtual bool isLocked() const { return true; }
    virtual bool attemptToLoadProperty(const char* name);
    virtual bool attemptToLoadMethod(const char* name);
    virtual bool attemptToLoadEvent(const char* name);
    virtual void instanceLoaded(XOBInterface* hostObject);
    virtual bool customSave(XOBInterface* hostObject);
    virtual bool customLoad(XOBInterface* hostObject);
    virtual XOBModule* getModule() const { return nullptr; }
    virtual bool areClassFunctionsAllowed() const { return false; }
    virtual bool areExtensionMethodsAllowed() const { return false; }
    virtual bool usesRootRecords() const { return false; }
    virtual bool doEventsHaveSeparateNamespace() const { return false; }
    virtual bool doesInexactPropertyNameIssueWarning() const { return false; }
    virtual bool usesCustomChildrenList() const { return false; }
    virtual int getArrayNature() const { return 0; }
    virtual std::vector<XOBInterface*> getChildrenOfInstance(XOBInterface* hostObject) const;
    virtual void classIsAbstract() {}
    virtual bool allowInstanceUpdates() const { return false; }
    virtual bool isIDConsistent() const { return false; }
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
    bool reservedQuery2() const override { return true; }

protected:
    std::string m_name;
    std::string m_qualifiedName;
};

/// Class information of a handle class over the objects of type T.
template <class T, bool Abstract>
class HandleClassInfo : public XobsFactoryClassInfo {
public:
    using XobsFactoryClassInfo::XobsFactoryClassInfo;
};

}  // namespace factory
}  // namespace xobs
