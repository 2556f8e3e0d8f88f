/*
 * Emits the instantiations that the header declares extern, so its users link to this one copy.
 */
#include "collections/sets/CommandSet.hpp"

// Bases are listed separately because explicitly instantiating a derived class does not do so for
// them.
template class rz::zero::TypedReferenceCollection<diagram::editor::command::Command,
                                                  std::unordered_set<diagram::editor::command::Command>>;
template class rz::zero::TypedReferenceCollectionWithProxies<
    diagram::editor::command::Command, std::unordered_set<diagram::editor::command::Command>>;
template class rz::zero::UnorderedElementSet<diagram::editor::command::Command>;
template class rz::zero::WrapperInterface<rz::zero::UnorderedElementSet<diagram::editor::command::Command>>;
