// Counted handles of the meta objects. Meta objects are elements of the meta
// registry's model, so their handles are element handles; each adds only a
// typed view of the implementation.
#pragma once

#include "rz/Fwd.hpp"

#include <boost/uuid/uuid.hpp>

namespace rz::zero::meta {

#define RZ_META_HANDLE(Name, Base, ...)                                \
    class Name : public Base {                                         \
    public:                                                            \
        class Impl;                                                    \
        Name() noexcept = default;                                     \
        explicit Name(Impl* impl) noexcept;                            \
        /* Unchecked view of another handle's element as this kind. */ \
        explicit Name(const ModelElement& e) noexcept : Base(e) {}     \
        Impl* getImpl() const noexcept;                                \
        Impl* operator->() const noexcept { return getImpl(); }        \
        __VA_ARGS__                                                    \
    };

class TypedElementBase : public ModelElement {
public:
    using ModelElement::ModelElement;
    explicit TypedElementBase(const ModelElement& e) noexcept : ModelElement(e) {}
};

RZ_META_HANDLE(Type, ModelElement)
RZ_META_HANDLE(StructuredType, Type)
RZ_META_HANDLE(Class, StructuredType,
               /** The meta-class of classes. */
               static const Class& metaClass();)
RZ_META_HANDLE(PrimitiveType, Type)
RZ_META_HANDLE(EnumerationType, Type)
RZ_META_HANDLE(StructType, Type)
RZ_META_HANDLE(TypedElement, ModelElement)
RZ_META_HANDLE(Property, TypedElement)
RZ_META_HANDLE(Package, ModelElement,
               /** A new package element in `model` under `uuid`. */
               static Package create(const Model& model, const boost::uuids::uuid& uuid);)

#undef RZ_META_HANDLE

}  // namespace rz::zero::meta
