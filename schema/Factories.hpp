// The two factories the schema registers for each class with the meta registry:
// the builder factory, by which the framework builds elements of the class
// reflectively, and the collection factory, by which it makes the collection of
// a multi-valued reference property (of any package) whose element type is the
// class.
#pragma once

#include "collections/sets/ElementSets.hpp"
#include "commands/Commands.hpp"
#include "rz/Error.hpp"
#include "rz/meta/Meta.hpp"
#include "schema/Export.hpp"
#include "schema/SchemaTable.hpp"

#include <memory>

namespace schema {

/// A new X::Builder for a new element of class X in `model`, owned by the caller.
template <class X>
std::unique_ptr<rz::zero::ModelElement::Builder> builderFactory(const rz::zero::Model& model) {
    return std::make_unique<typename X::Builder>(model);
}

/// A new, empty collection for `property`'s values on `owner` (not counted; the
/// property is), with its type-erased adapter: an ElementSequence<X> for an
/// ordered property, refusing duplicates when the property is unique, otherwise
/// an UnorderedElementSet<X>. No opposite end is set and nothing is announced.
template <class X>
rz::zero::AbstractOwnedCollection* collectionFactory(const rz::zero::ModelElement& owner,
                                                     const rz::zero::meta::Property& property) {
    rz::zero::meta::Property::Impl* p = property.getImpl();
    if (p->isOrdered()) return new rz::zero::ElementSequence<X>(owner.getImpl(), p, p->isUnique());
    return new rz::zero::UnorderedElementSet<X>(owner.getImpl(), p);
}

/// The pair registered for one class.
struct Factories {
    rz::zero::meta::CollectionFactory collections;
    rz::zero::meta::BuilderFactory builders;
};

/// The factories of the class of `row`, a row of kCommandClasses or kTestClasses.
QORV_VD_COMMAND_API const Factories& factoriesOf(const ClassRow& row);

// One instance of each factory per class, in the library, so that the
// registered functions are the same ones callers name.
#define QORV_VD_COMMAND_CLASS(Name, Namespace, Dotted, Count)                            \
    extern template QORV_VD_COMMAND_API std::unique_ptr<rz::zero::ModelElement::Builder> \
    builderFactory<Namespace::Name>(const rz::zero::Model&);                             \
    extern template QORV_VD_COMMAND_API rz::zero::AbstractOwnedCollection*               \
    collectionFactory<Namespace::Name>(const rz::zero::ModelElement&, const rz::zero::meta::Property&);
#include "schema/CommandClasses.gen.inc"
#undef QORV_VD_COMMAND_CLASS

}  // namespace schema
