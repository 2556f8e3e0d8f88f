// The adapters' operations for each accessor value type.
//
// NOT YET BUILT: every operation below raises "rz0:messages" "NotImplemented"
// until the conversions between host values and accessor values land.
#include "bindings/Adapters.hpp"

#include "rz/Error.hpp"

namespace qorv::vd::command::ki::adapters {

template <class T>
xobs::HostValue get(xobs::XOBInterface*, MetaClassFunction, ReadFunction<T>, const void*) {
    rz::zero::detail::raise("NotImplemented", {u"property get"});
}

template <class T>
void releaseValue(xobs::XOBInterface*, xobs::HostValue) {}

template <class T>
xobs::Enumeration<xobs::XOBInterface*> enumerateObjects(xobs::XOBInterface*, MetaClassFunction,
                                                        ReadFunction<T>, const void*) {
    rz::zero::detail::raise("NotImplemented", {u"property enumeration"});
}

template <class T>
void set(xobs::XOBInterface*, xobs::HostValue, MetaClassFunction, WriteFunction<T>, const void*) {
    rz::zero::detail::raise("NotImplemented", {u"property set"});
}

#define QORV_VD_ADAPTER_GETTER(T)                                                                          \
    template xobs::HostValue get<T>(xobs::XOBInterface*, MetaClassFunction, ReadFunction<T>, const void*); \
    template void releaseValue<T>(xobs::XOBInterface*, xobs::HostValue);                                   \
    template xobs::Enumeration<xobs::XOBInterface*> enumerateObjects<T>(                                   \
        xobs::XOBInterface*, MetaClassFunction, ReadFunction<T>, const void*);
#define QORV_VD_ADAPTER_SETTER(T)                                                                   \
    template void set<T>(xobs::XOBInterface*, xobs::HostValue, MetaClassFunction, WriteFunction<T>, \
                         const void*);

QORV_VD_ADAPTER_GETTER(unsigned long)
QORV_VD_ADAPTER_SETTER(unsigned long)
QORV_VD_ADAPTER_GETTER(bool)
QORV_VD_ADAPTER_SETTER(bool)
QORV_VD_ADAPTER_GETTER(std::u16string)
QORV_VD_ADAPTER_SETTER(std::u16string)
QORV_VD_ADAPTER_GETTER(core::ConnectionSpec)
QORV_VD_ADAPTER_SETTER(core::ConnectionSpec)
QORV_VD_ADAPTER_GETTER(core::EventScope)
QORV_VD_ADAPTER_SETTER(core::EventScope)
QORV_VD_ADAPTER_GETTER(boost::optional<core::EventScope>)
QORV_VD_ADAPTER_SETTER(boost::optional<core::EventScope>)
QORV_VD_ADAPTER_GETTER(modelHierarchy::SubsystemParams)
QORV_VD_ADAPTER_SETTER(modelHierarchy::SubsystemParams)
QORV_VD_ADAPTER_GETTER(modelHierarchy::ModelBlockParams)
QORV_VD_ADAPTER_SETTER(modelHierarchy::ModelBlockParams)
QORV_VD_ADAPTER_GETTER(modelHierarchy::AnonymousBlockParams)
QORV_VD_ADAPTER_SETTER(modelHierarchy::AnonymousBlockParams)
QORV_VD_ADAPTER_GETTER(const rz::zero::AbstractPrimitiveCollection*)
QORV_VD_ADAPTER_GETTER(const rz::zero::ReferenceCollection*)

#undef QORV_VD_ADAPTER_GETTER
#undef QORV_VD_ADAPTER_SETTER

}  // namespace qorv::vd::command::ki::adapters
