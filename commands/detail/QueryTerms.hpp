// The query terms of the command classes: the term types a class's terms
// object (X::Constrainables) holds and its process-wide terms (X::numGroups()
// and the like) answer, and the handle copies they are built from. The
// generated classes name these types; the terms themselves are the framework's.
#pragma once

#include "diagram/editor/command/Command.hpp"
#include "diagram/editor/command/MetaPackageDiagramRegistry.hpp"
#include "rz/Query.hpp"
#include "rz/meta/Meta.hpp"
#include "schema/MetaPackageQorvCommands.hpp"

#include <utility>

namespace qorv::vd::command::detail {

/// A member term of a terms object, attached to that object's query.
template <class T, bool Optional>
using InstanceTerm =
    rz::zero::query::ConstrainableWithAttachment<T, rz::zero::query::InstanceAttachment, Optional, void>;

/// A process-wide term of class X: it holds only for elements of X and its subclasses.
template <class X, class T, bool Optional>
using ClassTerm =
    rz::zero::query::ConstrainableWithAttachment<T, rz::zero::query::MetaclassAttachment<X>, Optional, void>;

/// The composite's relation term over its contained commands, as a member of
/// its terms object and as its class's process-wide term.
using InstanceRelationTerm =
    rz::zero::query::ConstrainableRelationWithAttachment<diagram::editor::command::Command,
                                                         rz::zero::query::InstanceAttachment>;
template <class X>
using ClassRelationTerm =
    rz::zero::query::ConstrainableRelationWithAttachment<diagram::editor::command::Command,
                                                         rz::zero::query::MetaclassAttachment<X>>;

/// The query and match mode a terms object is made from by its class alone.
using QueryAndMode = std::pair<rz::zero::query::AbstractQuery&, const rz::zero::query::SearchClassMatchMode>;

/// A copy of an own property's handle from the schema singleton (built on
/// first use); empty where the singleton holds none.
inline rz::zero::meta::Property ownProperty(rz::zero::meta::Property MetaPackageQorvCommands::*member) {
    return MetaPackageQorvCommands::getInstance()->*member;
}

using DiagramRegistry = ::MetaPackageDiagramRegistry;

/// A copy of a base command property's handle from the diagram registry.
inline rz::zero::meta::Property baseProperty(rz::zero::meta::Property DiagramRegistry::*member) {
    return DiagramRegistry::getInstance()->*member;
}

/// Builds the schemas a process-wide term reads (once built, two loads). Called
/// before a term's one-time guard: a build takes the registry's lock, and a
/// thread that holds that lock and then asks for the term must not find the
/// guard held by a thread waiting for the lock.
inline void buildSchemas() {
    MetaPackageQorvCommands::getInstance();
    DiagramRegistry::getInstance();
}

/// The attachment of a member term to the terms object being built. The base
/// part is complete by then, so its query, class and mode can be read.
inline rz::zero::query::InstanceAttachment attachmentOf(const rz::zero::ModelElement::Constrainables& owner) {
    return rz::zero::query::InstanceAttachment(owner);
}

}  // namespace qorv::vd::command::detail
