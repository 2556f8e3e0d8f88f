// The builder that the base command's meta-class hands out: it creates a plain
// command, an element of class "diagram.editor.command.Command" with the five
// base properties and nothing else. Scripts that create a command without
// naming its class get one of these.
#pragma once

#include "diagram/editor/command/Command.hpp"

#include <memory>

namespace diagram::editor::command {

/// A builder of a plain command in `model` (the base command's builder factory).
std::unique_ptr<rz::zero::ModelElement::Builder> makeCommandBuilder(const rz::zero::Model& model);

}  // namespace diagram::editor::command
