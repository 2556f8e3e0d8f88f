// Meta-package of the diagram editor's command package: the base command class
// "diagram.editor.command.Command" with its five properties (indices 0 to 4)
// and the enumeration of where a command came from.
#pragma once

#include "rz/meta/Meta.hpp"

#include <cstdint>

namespace diagram::editor::command {

/// Where a command came from.
enum class CommandSource : std::int32_t { Unknown = 0, User = 1, Script = 2, Replay = 3 };

}  // namespace diagram::editor::command

class MetaPackageDiagramRegistry : public rz::zero::meta::AbstractMetaPackage {
public:
    static MetaPackageDiagramRegistry* getInstance();
    static constexpr const char16_t* kUriPath = u"/rz0/DiagramRegistry/19700101";
    /// Number of properties of the base command; a subclass's own start here.
    static constexpr std::uint64_t kPropertyCount = 5;

    rz::zero::meta::Package m_root;
    rz::zero::meta::EnumerationType m_CommandSource;
    rz::zero::meta::Class m_Command;
    rz::zero::meta::Property m_Command_commandSource;  // index 0
    rz::zero::meta::Property m_Command_description;    // index 1
    rz::zero::meta::Property m_Command_delta;          // index 2
    rz::zero::meta::Property m_Command_mergeable;      // index 3
    rz::zero::meta::Property m_Command_timestamp;      // index 4

private:
    friend MetaPackageDiagramRegistry* rz::zero::meta::registrySingleton<MetaPackageDiagramRegistry>();
    MetaPackageDiagramRegistry();
};
