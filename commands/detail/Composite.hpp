// The behaviour of a command class that contains other commands (the composite
// command), written once over its contained-command property P: destruction of
// what it contains, the upkeep its list receives from the other end, creation
// of nested commands from nested builders, and creating one command into it.
// The generated class forwards to it; its storage is in StorageKinds.hpp.
#pragma once

#include "commands/detail/ElementFamily.hpp"

#include <boost/uuid/nil_generator.hpp>
#include <boost/uuid/uuid.hpp>

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace qorv::vd::command::detail {

using NestedBuilder = std::unique_ptr<rz::zero::ModelElement::Builder>;

/// P is the contained-command property; Nested the builder value part's
/// member that holds the nested builders.
template <class Impl, class P, auto Nested>
struct ContainedCommands {
    static CommandSequence* sequence(const Impl& e) { return (e.*P::field).get(); }

    /// Raises CannotAddIncompatibleTypes unless `cls` makes commands.
    static void refuseForeignClass(const rz::zero::meta::Class& cls) {
        const rz::zero::meta::Type commandType = P::handle().getImpl()->getType();
        if (cls.getImpl() && cls.getImpl()->conformsTo(commandType)) return;
        const rz::zero::meta::Type::Impl* expected = commandType.getImpl();
        rz::zero::reportException(rz0::messages::CannotAddIncompatibleTypes(
            cls.getImpl() ? cls.getImpl()->getQualifiedName() : std::u16string(),
            expected ? expected->getQualifiedName() : std::u16string()));
    }

    /// Destroys every contained command that is not a proxy (each with what it
    /// contains), drops the proxies, then destroys the element itself. The list
    /// is emptied before its commands go, so that a containment cycle ends. Only
    /// what the element still contains goes: a command that the list names but
    /// that has left it (or is gone already) is only dropped.
    static void doDestroy(Impl& e, bool first, bool second) {
        if (CommandSequence* s = sequence(e)) {
            const std::vector<rz::zero::ModelElement> held = s->getAllValuesAndProxies();
            rz::zero::ModelElement::Impl::_basicClear(s);
            for (const rz::zero::ModelElement& c : held)
                if (rz::zero::ModelElement::Impl::containedBy(c, e))
                    c.getImpl()->destroyRecursively(first, false, second);
        }
        e.BaseImpl::doDestroy(first, second);
    }

    /// Called as the element itself goes away: its commands no longer name it
    /// as their container.
    static void releaseContents(Impl& e) noexcept {
        if (CommandSequence* s = sequence(e))
            for (const diagram::editor::command::Command& c : s->m_values)
                if (c.getImpl() && c.getImpl()->getContainer() == &e) c.getImpl()->forgetContainer();
    }

    /// A command that names this element as its container from the other end:
    /// announced first, then added without further upkeep. False for any other
    /// property, which the caller passes on.
    static bool inverseAdd(Impl& e, const rz::zero::ModelElement& other, const rz::zero::meta::Property& p) {
        if (!P::matches(p)) return false;
        e.notifyModifying(P::index);
        rz::zero::ModelElement::Impl::_basicAdd(sequence(e), other);
        return true;
    }

    /// The same for a command leaving from the other end: announced before the
    /// list changes, so that a rollback or undo gives the command back.
    static bool inverseRemove(Impl& e, const rz::zero::ModelElement& other,
                              const rz::zero::meta::Property& p) {
        if (!P::matches(p)) return false;
        e.notifyModifying(P::index);
        rz::zero::ModelElement::Impl::_basicRemove(sequence(e), other);
        return true;
    }

    static void basicDisassociateAll(Impl& e) {
        if (CommandSequence* s = sequence(e)) rz::zero::ModelElement::Impl::_basicClear(s);
        e.BaseImpl::basicDisassociateAll();
    }

    /// Takes a nested builder of a command class for P (answering P's index);
    /// anything else stays with the caller (-1).
    template <class Values>
    static std::int64_t doSetOrAdd(Values& values, const rz::zero::meta::Property& p, NestedBuilder& nested) {
        if (!P::matches(p) || !nested) return -1;
        const rz::zero::meta::Class& cls = nested->getMetaClass();
        const rz::zero::meta::Type commandType = P::handle().getImpl()->getType();
        if (!cls.getImpl() || !cls.getImpl()->conformsTo(commandType)) return -1;
        (values.*Nested).push_back(std::move(nested));
        return static_cast<std::int64_t>(P::index);
    }

    /// Creates the nested commands of a built element, in builder order, each
    /// in the outer creation's orchestration and under a fresh UUID, and
    /// appends them; then the base command's cascade.
    template <class Values>
    static void cascadeCreation(Impl& e, Values& values) {
        BaseBuilderImpl& base = values.base();
        if (base.isSet(P::index)) {
            const std::vector<NestedBuilder>& nested = values.*Nested;
            CommandSequence& s = *sequence(e);
            s.m_values.reserve(nested.size());
            rz::zero::ModelElement::Builder::Orchestrator* orchestrator = base.builder().getOrchestrator();
            for (const NestedBuilder& b : nested) {
                if (orchestrator) orchestrator->addBuilder(*b);
                const diagram::editor::command::Command made(b->create(boost::uuids::nil_uuid()));
                s.add(made);
            }
        }
        e.BaseImpl::cascadeCreation(base);
    }

    /// Creates a command with `builder` in this element's model and appends it,
    /// in one transaction. A proxy, an element no longer valid and a builder of
    /// a class that makes no commands are refused before anything is created; a failure after the
    /// creation abandons the transaction, which takes the new command out again.
    static diagram::editor::command::Command createInto(Impl& e, rz::zero::ModelElement::Builder& builder,
                                                        const boost::uuids::uuid& uuid) {
        refuseProxy(e);
        e.refuseInvalid();
        refuseForeignClass(builder.getMetaClass());
        rz::zero::Model model = e.getModel();
        if (!model) rz::zero::reportException(rz0::messages::CannotCreateWithoutModel());
        builder.setModel(model);
        rz::zero::Transaction t = model.getImpl()->beginTransaction(false);
        model = rz::zero::Model();
        const diagram::editor::command::Command made(builder.create(uuid));
        sequence(e)->add(made);
        t.commit();
        return made;
    }
};

}  // namespace qorv::vd::command::detail
