// The adapters' operations for each accessor value type: every operation that
// takes a host object resolves it to its element, refuses one without a valid
// element before any accessor runs, and holds one element reference for the
// call; the values cross through ValueConversion.
#include "bindings/Adapters.hpp"

#include "bindings/ValueConversion.hpp"

#include <utility>

namespace qorv::vd::command::ki {

namespace adapters {

namespace {

/// The element bound to `self` under the scripting class name of the adapter's
/// class, with one reference for the call.
rz::zero::ModelElement resolveElement(const xobs::XOBInterface* self, MetaClassFunction metaClass) {
    rz::zero::ModelElement element;
    if (self) {
        void* bound = self->getBoundObject(rz::zero::ki::internedScriptingClassName(metaClass()));
        element = rz::zero::ModelElement(static_cast<rz::zero::ModelElement::Impl*>(bound));
    }
    xobs::factory::impl::validateSelfPointer(element);
    // A destroyed element lives on only through its binding: no accessor reaches it.
    if (!element) xobs::factory::impl::throwInvalidHandle();
    return element;
}

}  // namespace

template <class T>
xobs::HostValue get(xobs::XOBInterface* self, MetaClassFunction metaClass, ReadFunction<T> read,
                    const void* adapter) {
    rz::zero::ModelElement element = resolveElement(self, metaClass);
    return ValueConversion<T>::toHost(read(adapter, element));
}

template <class T>
void releaseValue(xobs::XOBInterface*, xobs::HostValue value) {
    ValueConversion<T>::release(value);
}

template <class T>
xobs::Enumeration<xobs::XOBInterface*> enumerateObjects(xobs::XOBInterface* self, MetaClassFunction metaClass,
                                                        ReadFunction<T> read, const void* adapter) {
    // The value is computed, with the accessor's checks, but no contained objects are reported.
    rz::zero::ModelElement element = resolveElement(self, metaClass);
    (void)read(adapter, element);
    return {};
}

template <class T>
void set(xobs::XOBInterface* self, xobs::HostValue value, MetaClassFunction metaClass, WriteFunction<T> write,
         const void* adapter) {
    rz::zero::ModelElement element = resolveElement(self, metaClass);
    T converted = ValueConversion<T>::fromHost(value);
    write(adapter, element, std::move(converted));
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

}  // namespace adapters
}  // namespace qorv::vd::command::ki
