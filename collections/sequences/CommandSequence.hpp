// The sequence of base commands (the composite command's list of commands and
// its detached copies), instantiated once in the library.
#pragma once

#include "collections/sequences/ElementSequence.hpp"
#include "diagram/editor/command/Command.hpp"

RZ_ZERO_ELEMENT_SEQUENCE_EXTERN(diagram::editor::command::Command)
