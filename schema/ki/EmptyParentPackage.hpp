// Package information of the scripting packages this library registers with the
// host, and of every parent package in a dotted name that nobody has registered.
#pragma once

#include "schema/Export.hpp"

#include "foundation/Alloc.hpp"
#include "host/xobs/PackageInfo.hpp"

#include <cstddef>
#include <string>
#include <string_view>

namespace rz::zero::ki {

/// A package information named by a dotted name. It is made only with
/// foundation::hostNew (one calloc'd block) and released through its deleting
/// destructor, which gives the block back with utFree.
class QORV_VD_COMMAND_API EmptyParentPackage : public xobs::XOBPackageInfo {
public:
    /// Splits the dotted name at its last dot: the text after it is the name, the
    /// text before it the parent's dotted name (empty when there is no dot).
    explicit EmptyParentPackage(std::string_view dottedName);
    ~EmptyParentPackage() override;

    static void* operator new(std::size_t) = delete;
    static void operator delete(void* block) noexcept;

    const char* getName() override;
    const char* getDescription() override;
    const char* getDetailedDescription() override;
    xobs::XOBMethodSelector* getMethodSelector() override;
    /// A parent package has no classes of its own.
    void initializePackage(xobs::XOBPackage* package) override;
    bool isDestructible() const override;
    bool isLocked() const override;
    const char* getH1Line() const override;
    const char* getHelpText() const override;

    const std::string& name() const noexcept { return m_name; }
    const std::string& parentName() const noexcept { return m_parentName; }

    /// Hands this object to the host: to addPackage when it has no parent,
    /// otherwise to addSubPackage of the parent package, first registering an
    /// EmptyParentPackage for a parent that is not registered (so every missing
    /// ancestor is added in turn, the outermost first).
    ///
    /// Consumes the object: whether the call returns or throws, the caller must not
    /// touch it again. A failure before the handover releases it; from the
    /// handover on it belongs to the host. A parent that the host does not find
    /// right after registering it is reported as the framework message
    /// "rz0:messages" "NoSuchPackage" with the parent's dotted name.
    void registerPackage();

private:
    std::string m_name;
    std::string m_parentName;
};

/// Allocates a package information of class P for a dotted name and registers it.
template <class P>
void registerNewPackage(std::string_view dottedName) {
    P* package = foundation::hostNew<P>(dottedName);
    package->registerPackage();
}

}  // namespace rz::zero::ki
