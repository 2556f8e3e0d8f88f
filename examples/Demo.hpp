// The example host's demonstration of the command package, through the
// package's public headers only: one command of every class built by the
// builder the schema registered for its class, with a value in every property,
// read back reflectively; then a few stories told with the commands built.
#pragma once

#include "commands/AutoGroup.hpp"
#include "commands/CompositeCommand.hpp"
#include "rz/Model.hpp"

#include <cstddef>
#include <ostream>

namespace vdhost {

/// The model the demo built its commands in, and the commands its stories use.
struct DemoCommands {
    rz::zero::Model model;
    qorv::vd::command::AutoGroup group;
    qorv::vd::command::CompositeCommand composite;
};

/// One story of the demo: shows something of the commands built, on `out`.
/// A story begins its output with a line "\n-- <title>".
using DemoStory = void (*)(std::ostream& out, const DemoCommands& built);

/// Edits a command in a transaction that is then abandoned: rolling back
/// restores every property.
void showRollback(std::ostream& out, const DemoCommands& built);
/// Finds commands by queries over their properties and by the relation term.
void showQueries(std::ostream& out, const DemoCommands& built);
/// Runs a script in the model through the host: constructs, edits, creates into
/// a composite, rolls back, and releases every host object (ScriptDemo.cpp).
void showScript(std::ostream& out, const DemoCommands& built);

/// Builds one command of every class of the package in a new model, through
/// the class's registered builder (`instantiateBuilder` and `setOrAdd` by
/// property handle), with a value in each of its properties; a multi-valued
/// property of commands gets nested commands through nested builders. Writes
/// each command to `out` as read back with `getPropertyValue`, one line per
/// property, then tells the stories in order. Answers the number of commands built.
std::size_t runDemo(std::ostream& out);

}  // namespace vdhost
