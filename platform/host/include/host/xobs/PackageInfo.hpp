// Package information: the interface through which a plug-in describes one of its
// scripting packages to the host. The host owns a package information once
// XOBPackage::addPackage or XOBPackage::addSubPackage has taken it and releases it
// with `delete`, i.e. through its deleting destructor.
#pragma once

namespace xobs {

class XOBPackage;
class XOBMethodSelector;

class XOBPackageInfo {
public:
    XOBPackageInfo() = default;
    XOBPackageInfo(const XOBPackageInfo&) = delete;
    XOBPackageInfo& operator=(const XOBPackageInfo&) = delete;
    virtual ~XOBPackageInfo() = default;

    /// The last component of the package's dotted name.
    virtual const char* getName() = 0;
    virtual const char* getDescription() = 0;
    virtual const char* getDetailedDescription() = 0;

    /// Asked when a sub-package of this name is looked up and not registered; true
    /// when the call registered it. The host's own answer loads nothing.
    virtual bool attemptToLoadSubPackage(const char* name);
    /// Raised by the host when a name is defined a second time in this package with
    /// another kind (a class named like a sub-package or the other way round).
    /// The host's own body reports a "VANTIX:class" "DefinitionOfExistingName"
    /// error with the name through matrix::detail::do_legacy_hq_error and throws it.
    virtual void throwErrorForDefinitionOfExistingName(const char* name);
    /// Asked when a class of this package is looked up and not registered; true when
    /// the call registered it. The host's own answer loads nothing.
    virtual bool attemptToLoadClass(const char* name);
    /// As attemptToLoadClass for functions; the host's own answer loads nothing.
    virtual bool attemptToLoadFunction(const char* name);
    /// As attemptToLoadClass for types; the host's own answer loads nothing.
    virtual bool attemptToLoadType(const char* name);

    virtual XOBMethodSelector* getMethodSelector() = 0;
    /// Called by the host when it initialises the registered package.
    virtual void initializePackage(XOBPackage* package) = 0;
    virtual bool isDestructible() const = 0;
    virtual bool isLocked() const = 0;
    virtual const char* getH1Line() const = 0;
    virtual const char* getHelpText() const = 0;
};

}  // namespace xobs
