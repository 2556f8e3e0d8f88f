#include "bindings/ScriptClass.hpp"

#include <cstring>
#include <string_view>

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

template <>
const char* optionalTypeName<core::EventScope>() {
    // Made once, thread-safely: adapters of several threads may ask first.
    static const std::string cached = [] {
        const std::string_view name = ScriptTypeName<core::EventScope>::get();
        constexpr std::string_view suffix = " scalar";
        if (name != ScriptTypeName<std::u16string>::get() && name.size() > suffix.size() &&
            name.ends_with(suffix))
            return std::string(name.substr(0, name.size() - suffix.size()));
        return std::string(name);
    }();
    return cached.c_str();
}

}  // namespace qorv::vd::command::ki

namespace xobs::factory {

using qorv::vd::modelHierarchy::AnonymousBlockParams;
using qorv::vd::modelHierarchy::ModelBlockParams;
using qorv::vd::modelHierarchy::SubsystemParams;

template <>
void Marshaler<DataTypePolicy>::copier<SubsystemParams>(void* destination, const void* source) {
    ::new (destination) SubsystemParams(*static_cast<const SubsystemParams*>(source));
}

template <>
void Marshaler<DataTypePolicy>::copier<AnonymousBlockParams>(void* destination, const void* source) {
    ::new (destination) AnonymousBlockParams(*static_cast<const AnonymousBlockParams*>(source));
}

template <>
void Marshaler<DataTypePolicy>::copier<ModelBlockParams>(void* destination, const void* source) {
    // Its two fields together, as one word.
    static_assert(std::is_trivially_copyable_v<ModelBlockParams>);
    std::memcpy(destination, source, sizeof(ModelBlockParams));
}

}  // namespace xobs::factory
