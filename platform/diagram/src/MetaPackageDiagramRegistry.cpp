/*
 * Builds the run-time description of the command package once per registry object: the source
 * enumeration, then the command class, then its five properties. The constructor fills the public
 * handles that the command code later compares by identity and looks up by index. Each step uses
 * what the one before it made, so their order matters.
 */
#include "diagram/editor/command/MetaPackageDiagramRegistry.hpp"

#include "diagram/editor/command/CommandBuilder.hpp"
#include "qorv/vd/MetaPackages.hpp"

using namespace rz::zero;
using namespace rz::zero::meta;

MetaPackageDiagramRegistry* MetaPackageDiagramRegistry::getInstance() {
    return rz::zero::meta::registrySingleton<MetaPackageDiagramRegistry>();
}

MetaPackageDiagramRegistry::MetaPackageDiagramRegistry() {
    MetaRegistry* r = MetaRegistry::getInstance();
    m_root = buildPackage(
        std::u16string(qorv::vd::kSchemaUriPrefix) + kUriPath, {u"diagram", u"editor", u"command"},
        [&](const Package& pkg) {
            // These numbers must equal those of the C++ CommandSource, since boxed values carry
            // the bare number: Script travels as 2.
            m_CommandSource =
                createEnumeration(pkg, u"diagram.editor.command.CommandSource",
                                  {{u"Unknown", 0}, {u"User", 1}, {u"Script", 2}, {u"Replay", 3}});
            m_Command = createClass(u"Command", "diagram.editor.command.Command", true,
                                    "7a1c3f52-94d0-3b1e-8c6f-2e5d9b07a4c1");
            m_Command.getImpl()->setOwningPackage(pkg);
            m_Command.getImpl()->setSuperclass(ModelElement::metaClass());
            // Registers the factory that makes plain command builders for this class.
            m_Command.getImpl()->setFactories(nullptr, &diagram::editor::command::makeCommandBuilder);
            struct Row {
                Property* member;
                const char16_t* name;
                const char16_t* type;
                const char* uuid;
            };
            // Row order assigns the indices, from commandSource at 0 to timestamp at 4. It must
            // agree with the enumeration in Command::Impl, whose switches and changed bits use the
            // same numbers.
            const Row rows[] = {
                {&m_Command_commandSource, u"commandSource", u"diagram.editor.command.CommandSource",
                 "0b6e2d71-5c3a-3f84-9e1d-6a7b8c9d0e11"},
                {&m_Command_description, u"description", u"String", "1c7f3e82-6d4b-3095-af2e-7b8c9d0e1f22"},
                {&m_Command_delta, u"delta", u"String", "2d804f93-7e5c-31a6-b03f-8c9d0e1f2a33"},
                {&m_Command_mergeable, u"mergeable", u"Boolean", "3e915aa4-8f6d-32b7-c140-9d0e1f2a3b44"},
                {&m_Command_timestamp, u"timestamp", u"UInteger64", "4fa26bb5-907e-33c8-d251-ae1f2a3b4c55"},
            };
            std::uint64_t index = 0;
            for (const Row& row : rows) {
                *row.member = createProperty(row.name, ValueFlags::Single, false, row.uuid);
                Property::Impl* p = row.member->getImpl();
                p->setIsOrdered(true);
                p->setIsUnique(true);
                p->setOwningType(m_Command);
                // The type is looked up by name, so the enumeration has to exist before the first
                // row is handled.
                p->setType(r->getType(row.type));
                setPropertyIndex(*row.member, index++);
            }
            r->registerTypeNames(m_Command, "diagram::editor::command::Command",
                                 "diagram.editor.command.Command", "");
        });
}
