// The diagram editor's base command: the element class every command derives
// from, with its five properties (indices 0 to 4).
#pragma once

#include "diagram/editor/command/MetaPackageDiagramRegistry.hpp"
#include "rz/Error.hpp"
#include "rz/Model.hpp"

#include <cstdint>
#include <string>

namespace diagram::editor::command {

/// Counted handle of a command element.
class Command : public rz::zero::ModelElement {
public:
    class Impl;

    Command() noexcept = default;
    /// Takes a new reference on `impl` (when not null).
    explicit Command(Impl* impl) noexcept;
    /// Unchecked view of an element handle as a command.
    explicit Command(const rz::zero::ModelElement& e) noexcept : ModelElement(e) {}

    Impl* getImpl() const noexcept;
    Impl* operator->() const noexcept { return getImpl(); }

    /// The class "diagram.editor.command.Command".
    static const rz::zero::meta::Class& metaClass();
};

/// Implementation base of every command element.
class Command::Impl : public rz::zero::ModelElement::Impl {
public:
    /// Indices of the base command's properties.
    enum : std::uint64_t { COMMAND_SOURCE = 0, DESCRIPTION = 1, DELTA = 2, MERGEABLE = 3, TIMESTAMP = 4 };

    CommandSource getCommandSource() const noexcept { return m_commandSource; }
    const std::u16string& getDescription() const noexcept { return m_description; }
    const std::u16string& getDelta() const noexcept { return m_delta; }
    bool getMergeable() const noexcept { return m_mergeable; }
    std::uint64_t getTimestamp() const noexcept { return m_timestamp; }

    void setCommandSource(const CommandSource& v);
    void setDescription(const std::u16string& v);
    void setDelta(const std::u16string& v);
    void setMergeable(bool v);
    void setTimestamp(std::uint64_t v);

protected:
    Impl(const rz::zero::Model& model, const boost::uuids::uuid& uuid);
    ~Impl() override;

    /// The setter protocol every typed setter follows: refuse a proxy, skip an
    /// unchanged value, otherwise announce `index` and assign in a transaction.
    template <class T, class U>
    void setField(T& field, const U& value, std::uint64_t index);

private:
    CommandSource m_commandSource = CommandSource::Unknown;
    std::u16string m_description;
    std::u16string m_delta;
    bool m_mergeable = false;
    std::uint64_t m_timestamp = 0;
};

inline Command::Command(Impl* impl) noexcept : ModelElement(impl) {}
inline Command::Impl* Command::getImpl() const noexcept { return static_cast<Impl*>(m_impl); }

/// Raises CannotModifyProxy for a proxy element.
[[noreturn]] void raiseCannotModifyProxy();

template <class T, class U>
void Command::Impl::setField(T& field, const U& value, std::uint64_t index) {
    if (isProxy()) raiseCannotModifyProxy();
    if (field == value) return;
    rz::zero::Model model = getModel();
    if (!model) rz::zero::detail::raise("CannotCreateWithoutModel");
    rz::zero::Transaction t = model.getImpl()->beginTransaction(false);
    model = rz::zero::Model();
    notifyModifying(index);
    field = value;
    t.commit();
}

}  // namespace diagram::editor::command
