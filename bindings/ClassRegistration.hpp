// Registration of the scripting classes: the class information of every element
// class (qorv::vd::command::ki::AutoGroupWrapper, ...,
// qorv::vd::command::test::ki::UnknownWrapper), the per-class registrations
// (registerAutoGroupWrapper, ...) and the table the package initialisation runs.
// The per-class names come from the class list, so no class is written by hand.
#pragma once

#include "schema/Export.hpp"

#include "foundation/Alloc.hpp"
#include "host/xobs/ClassInfo.hpp"
#include "host/xobs/Package.hpp"

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <utility>

namespace rz::zero::ki {

/// Base of the class information of element class X. Class informations are
/// handed to the host, which releases them through their deleting destructor:
/// they are made only with foundation::hostNew (one calloc'd block), and their
/// operator delete gives the block back with utFree.
template <class X>
class QORV_VD_COMMAND_API RZ0WrapperInfo : public xobs::factory::XobsFactoryClassInfo {
public:
    static void* operator new(std::size_t) = delete;
    static void operator delete(void* block) noexcept { utFree(block); }

    void initializeClass(xobs::XOBClass*) override {}
    int reservedQuery1() const override { return 0; }
    void destroyInstance(xobs::XOBInterface*, void*) override {}
    bool reservedQuery3() const override { return true; }

protected:
    RZ0WrapperInfo(std::string name, std::string qualifiedName)
        : XobsFactoryClassInfo(std::move(name), std::move(qualifiedName)) {}
};

}  // namespace rz::zero::ki

namespace qorv::vd::command::ki {

/// What the host is told about a class when it is added to its package.
inline constexpr int kClassRegistrationKind = 2;

/// Allocates the class information W and hands it to the package; the host owns
/// it from then on. A failed calloc throws the foundation allocation failure and
/// registers nothing.
template <class W>
void registerWrapper(xobs::XOBPackage* package) {
    package->addClass(foundation::hostNew<W>(), kClassRegistrationKind);
}

/// One class registration: the class's dotted name and its register function.
struct ClassRegistration {
    const char* qualifiedName;
    void (*registerClass)(xobs::XOBPackage* package);
};

/// Every class registration, in registration order (the 25 command classes in
/// alphabetical order, then the test class).
QORV_VD_COMMAND_API std::span<const ClassRegistration> classRegistrations();

/// Runs, in registration order, the registration of every class that lies directly
/// in the package of that dotted name. Exceptions propagate; the classes
/// registered before stay registered.
QORV_VD_COMMAND_API void registerClassesOf(std::string_view packageName, xobs::XOBPackage* package);

}  // namespace qorv::vd::command::ki

// Per class X of namespace Ns: the element class (declared here, defined by the
// element layer), its class information Ns::ki::XWrapper holding the short and
// the dotted name, and Ns::ki::registerXWrapper.
#define QORV_VD_COMMAND_CLASS(Name, Ns, Dotted, PropertyCount)                                    \
    namespace Ns {                                                                                \
    class Name;                                                                                   \
    }                                                                                             \
    namespace Ns::ki {                                                                            \
    class QORV_VD_COMMAND_API Name##Wrapper : public ::rz::zero::ki::RZ0WrapperInfo<::Ns::Name> { \
    public:                                                                                       \
        static constexpr const char* kName = #Name;                                               \
        static constexpr const char* kQualifiedName = Dotted;                                     \
        Name##Wrapper() : RZ0WrapperInfo(kName, kQualifiedName) {}                                \
    };                                                                                            \
    QORV_VD_COMMAND_API void register##Name##Wrapper(xobs::XOBPackage* package);                  \
    }
#include "schema/CommandClasses.gen.inc"
#undef QORV_VD_COMMAND_CLASS
