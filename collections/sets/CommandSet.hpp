// The set of base commands, instantiated once in the library. The sets of the
// package's own classes come from the class table (collections/sets/ElementSets.hpp).
#pragma once

#include "collections/sets/UnorderedElementSet.hpp"
#include "diagram/editor/command/Command.hpp"
#include "schema/Export.hpp"

extern template class QORV_VD_COMMAND_API rz::zero::TypedReferenceCollection<
    diagram::editor::command::Command, std::unordered_set<diagram::editor::command::Command>>;
extern template class QORV_VD_COMMAND_API rz::zero::TypedReferenceCollectionWithProxies<
    diagram::editor::command::Command, std::unordered_set<diagram::editor::command::Command>>;
extern template class QORV_VD_COMMAND_API rz::zero::UnorderedElementSet<diagram::editor::command::Command>;
extern template class QORV_VD_COMMAND_API
    rz::zero::WrapperInterface<rz::zero::UnorderedElementSet<diagram::editor::command::Command>>;
