/*
 * Places a package in the host's tree of dotted names. The constructor splits the name once, and
 * registerPackage uses the parent part to find or create the parent before handing the object
 * over.
 */
#include "schema/ki/EmptyParentPackage.hpp"

#include "foundation/Alloc.hpp"
#include "foundation/i18n.hpp"
#include "host/xobs/Package.hpp"

#include <memory>

namespace rz::zero::ki {

namespace {
struct ReleaseInfo {
    void operator()(EmptyParentPackage* p) const noexcept { delete p; }
};
using Owned = std::unique_ptr<EmptyParentPackage, ReleaseInfo>;
}  // namespace

EmptyParentPackage::EmptyParentPackage(std::string_view dottedName) {
    // For example, "qorv.vd.command" gives the name "command" and the parent "qorv.vd".
    const auto dot = dottedName.rfind('.');
    if (dot == std::string_view::npos) {
        m_name = dottedName;
    } else {
        m_name = dottedName.substr(dot + 1);
        m_parentName = dottedName.substr(0, dot);
    }
}

EmptyParentPackage::~EmptyParentPackage() = default;

void EmptyParentPackage::operator delete(void* block) noexcept { utFree(block); }

const char* EmptyParentPackage::getName() { return m_name.c_str(); }
const char* EmptyParentPackage::getDescription() { return nullptr; }
const char* EmptyParentPackage::getDetailedDescription() { return nullptr; }
xobs::XOBMethodSelector* EmptyParentPackage::getMethodSelector() { return nullptr; }
void EmptyParentPackage::initializePackage(xobs::XOBPackage*) {}
bool EmptyParentPackage::isDestructible() const { return true; }
bool EmptyParentPackage::isLocked() const { return true; }
const char* EmptyParentPackage::getH1Line() const { return nullptr; }
const char* EmptyParentPackage::getHelpText() const { return nullptr; }

void EmptyParentPackage::registerPackage() {
    // Owns the object until release(), so an exception from the lookup or the recursion below
    // deletes it.
    Owned self(this);
    if (m_parentName.empty()) {
        xobs::XOBPackage::addPackage(self.release());
        return;
    }
    const xobs::XOBInternedName parentName = xobs::internal::makeInterned(std::string(m_parentName));
    xobs::XOBPackage* parent = xobs::XOBPackage::getPackage(parentName);
    if (!parent) {
        // The recursion ends because each level drops one segment: "qorv.vd.command" asks for
        // "qorv.vd", that asks for "qorv", and "qorv" has no parent and goes to addPackage.
        registerNewPackage<EmptyParentPackage>(m_parentName);
        parent = xobs::XOBPackage::getPackage(parentName);
        if (!parent) {
            foundation::core::except::throwFrameworkMessage("rz0:messages", "NoSuchPackage",
                                                            {fl::i18n::utf8_to_ustring(m_parentName)});
        }
    }
    // release() runs before addSubPackage is entered, so a throw inside the call does not delete
    // the object here.
    parent->addSubPackage(self.release());
}

}  // namespace rz::zero::ki
