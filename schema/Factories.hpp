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

/// The factories of the class of `row`, a row of kCommandClasses or kTestClasses.
inline const Factories& factoriesOf(const ClassRow& row) noexcept { return row.factories; }

}  // namespace schema

#include "schema/Factories.gen.hpp"
