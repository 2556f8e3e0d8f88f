#include "diagram/editor/command/Command.hpp"

#include "rz/Error.hpp"

namespace diagram::editor::command {

const rz::zero::meta::Class& Command::metaClass() { return MetaPackageDiagramRegistry::getInstance()->m_Command; }

void raiseCannotModifyProxy() { rz::zero::detail::raise("CannotModifyProxy"); }

Command::Impl::Impl(const rz::zero::Model& model, const boost::uuids::uuid& uuid)
    : rz::zero::ModelElement::Impl(model, uuid) {}

Command::Impl::~Impl() = default;

void Command::Impl::setCommandSource(const CommandSource& v) { setField(m_commandSource, v, COMMAND_SOURCE); }
void Command::Impl::setDescription(const std::u16string& v) { setField(m_description, v, DESCRIPTION); }
void Command::Impl::setDelta(const std::u16string& v) { setField(m_delta, v, DELTA); }
void Command::Impl::setMergeable(bool v) { setField(m_mergeable, v, MERGEABLE); }
void Command::Impl::setTimestamp(std::uint64_t v) { setField(m_timestamp, v, TIMESTAMP); }

}  // namespace diagram::editor::command
