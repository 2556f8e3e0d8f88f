#include "bindings/ClassRegistration.hpp"

#define QORV_VD_COMMAND_CLASS(Name, Ns, Dotted, PropertyCount)                    \
    void Ns::ki::register##Name##Wrapper(xobs::XOBPackage* package) {             \
        ::qorv::vd::command::ki::registerWrapper<Ns::ki::Name##Wrapper>(package); \
    }
#include "schema/CommandClasses.gen.inc"
#undef QORV_VD_COMMAND_CLASS

namespace qorv::vd::command::ki {

namespace {
constexpr ClassRegistration kRegistrations[] = {
#define QORV_VD_COMMAND_CLASS(Name, Ns, Dotted, PropertyCount) {Dotted, &Ns::ki::register##Name##Wrapper},
#include "schema/CommandClasses.gen.inc"
#undef QORV_VD_COMMAND_CLASS
};
}  // namespace

std::span<const ClassRegistration> classRegistrations() { return kRegistrations; }

void registerClassesOf(std::string_view packageName, xobs::XOBPackage* package) {
    for (const ClassRegistration& entry : kRegistrations) {
        const std::string_view name = entry.qualifiedName;
        const auto dot = name.rfind('.');
        if (dot != std::string_view::npos && name.substr(0, dot) == packageName) entry.registerClass(package);
    }
}

}  // namespace qorv::vd::command::ki
