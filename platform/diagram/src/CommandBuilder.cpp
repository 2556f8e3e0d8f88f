#include "diagram/editor/command/CommandBuilder.hpp"

namespace diagram::editor::command {

namespace {

/// A command of no class but the base command's.
class PlainCommand final : public Command::Impl {
public:
    PlainCommand(BuilderImpl& builder, const boost::uuids::uuid& uuid) : Command::Impl(builder, uuid) {}
    const rz::zero::meta::Class& getMetaClass() const override { return Command::metaClass(); }
};

class PlainCommandBuilder final : public Command::Impl::BuilderBase<PlainCommandBuilder> {
public:
    explicit PlainCommandBuilder(const rz::zero::Model& model)
        : BuilderBase(model, Command::Impl::PROPERTY_COUNT) {}
    const rz::zero::meta::Class& getMetaClass() const override { return Command::metaClass(); }

protected:
    /// As every command builder: inside an orchestration the element made for
    /// this builder is answered again; otherwise the creation runs in one of its own.
    rz::zero::ModelElement doCreate(bool unannounced, const boost::uuids::uuid& uuid) override {
        using Orchestrator = rz::zero::ModelElement::Builder::Orchestrator;
        auto make = [&] {
            Command made(new PlainCommand(*this, uuid));
            if (!unannounced) made.getImpl()->notifyCreated();
            return made;
        };
        if (Orchestrator* outer = getOrchestrator()) {
            rz::zero::ModelElement existing = outer->getCreatedElement(*this);
            if (existing) return existing;
            return make();
        }
        Orchestrator local(*this);
        Command made = make();
        local.commit();
        return made;
    }
};

}  // namespace

std::unique_ptr<rz::zero::ModelElement::Builder> makeCommandBuilder(const rz::zero::Model& model) {
    return std::make_unique<PlainCommandBuilder>(model);
}

}  // namespace diagram::editor::command
