#include "bindings/ScriptClass.hpp"

namespace qorv::vd::command::ki {

xobs::XOBInternedName internName(const char* text) { return xobs::internal::makeInterned(std::string(text)); }

xobs::XOBInternedName internedClassName(const rz::zero::meta::Class& cls) {
    const char* name = rz::zero::ki::scriptingClassName(cls);
    return name ? internName(name) : xobs::XOBInternedName();
}

void invokeStaticMetaClass(xobs::factory::impl::Invoker* invoker, void*, std::int32_t& resultCount,
                           hqArray** results, std::int32_t, hqArray* const*) {
    const auto metaClassOf = reinterpret_cast<const rz::zero::meta::Class& (*)()>(invoker->bound);
    const rz::zero::meta::Class& cls = metaClassOf();
    rz::zero::meta::Class::Impl* impl = cls.getImpl();
    // Without a result array there is nobody to hand the meta-class to, so no
    // binding is made for it either.
    if (results) {
        // The meta-class's host object gives its reference back through the
        // framework's class information.
        rz::zero::ki::installFrameworkClasses();
        const xobs::XOBInternedName name = impl ? internedClassName(impl->getMetaClass())
                                                : internedClassName(rz::zero::meta::Class::metaClass());
        bool isNew = false;
        results[0] = xobs::factory::basic::BindingRegistry::announce(impl, name, isNew);
        if (isNew && impl) impl->addRef();
    }
    if (resultCount == 0) resultCount = 1;
}

}  // namespace qorv::vd::command::ki
