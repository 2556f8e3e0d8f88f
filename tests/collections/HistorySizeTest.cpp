// The history that an edit of a collection keeps when it runs in a transaction
// of its own: what the edit changed, never a copy of the collection. Each case
// makes the same number of edits on a collection of two sizes and compares the
// heap bytes that forgetting the history gives back. A clear, a copy and a range
// erase keep a copy by design and are not among the cases.
#include "collections/sequences/Support.hpp"

#include "collections/sequences/PrimitiveSequence.hpp"
#include "commands/Commands.hpp"
#include "rz/Collections.hpp"
#include "schema/MetaPackageQorvCommands.hpp"
#include "support/FailingAllocator.hpp"

#include <functional>
#include <string>
#include <vector>

using namespace seqtest;
using rz::zero::GenericCollectionInterface;
using rz::zero::GenericPrimitiveSequenceInterface;
using rz::zero::GenericSequenceInterface;
using rz::zero::Transaction;
namespace vc = qorv::vd::command;
using Command = diagram::editor::command::Command;
using Uuid = boost::uuids::uuid;

namespace {

constexpr std::size_t kEdits = 16;
constexpr std::size_t kSmall = 32, kLarge = 2048;

/// What an edit works on: a model, an owner whose collections are filled with
/// `n` nodes (`members`), `kEdits` nodes held by none (`spare`), and a pending
/// proxy per spare node in the sets.
struct Subject {
    Model model;
    Owner owner;
    std::vector<Node> members, spare, proxies;
    vc::CompositeCommand composite;
    std::vector<Command> commands, spareCommands;
    vc::AutoGroup group;
    std::vector<Uuid> uuids, spareUuids;
};

struct Case {
    std::string name;
    std::function<void(Subject&, std::size_t)> edit;  // the i-th edit
};

Uuid fresh() { return rz::zero::ElementImpl::generateNewUuid(); }

Value box(const Uuid& v) {
    return Value::make<Uuid>(
        rz::zero::meta::Type(rz::zero::meta::MetaRegistry::getInstance()->getType(u"UUID")), v);
}

GenericSequenceInterface& generic(ElementSequence<Node>& s) {
    return *static_cast<GenericSequenceInterface*>(s.getGenericInterface());
}
GenericPrimitiveSequenceInterface& generic(rz::zero::PrimitiveSequence<Uuid>& s) {
    return *static_cast<GenericPrimitiveSequenceInterface*>(s.getGenericInterface());
}

/// Fills every collection an edit may touch with `n` entries, in one
/// transaction, and forgets that history.
Subject make(std::size_t n) {
    Subject s;
    s.model = Model::create();
    s.owner = Owner::create(s.model);
    s.composite = vc::CompositeCommand::create(s.model, fresh());
    s.group = vc::AutoGroup::create(s.model, fresh());
    {
        Transaction fill = s.model.getImpl()->beginTransaction(false);
        Owner::Impl& o = *s.owner.getImpl();
        for (std::size_t i = 0; i < n; ++i) {
            s.members.push_back(Node::create(s.model));
            const Node& m = s.members.back();
            for (auto* seq : {o.items.get(), o.list.get()}) seq->add(m);
            for (auto* set : {o.bag.get(), o.bagRefs.get()}) set->insert(m);
            s.commands.push_back(vc::AutoGroup::create(s.model, fresh()));
            s.composite->getCommandsMutable().add(s.commands.back());
            s.uuids.push_back(fresh());
            s.group->getNodesMutable().push_back(s.uuids.back());
        }
        for (std::size_t i = 0; i < kEdits; ++i) {
            s.spare.push_back(Node::create(s.model));
            s.proxies.push_back(Node::proxyFor(s.model, s.spare.back()));
            s.spareCommands.push_back(vc::AutoGroup::create(s.model, fresh()));
            s.spareUuids.push_back(fresh());
        }
        fill.commit();
    }
    s.model.getImpl()->forgetHistory();
    return s;
}

/// The heap bytes per edit that the model's history keeps after `kEdits` edits
/// on collections of `n` entries.
long historyPerEdit(const Case& c, std::size_t n) {
    Subject s = make(n);
    c.edit(s, 0);  // first use: tables of the classes and the model have their room
    s.model.getImpl()->forgetHistory();
    for (std::size_t i = 1; i < kEdits; ++i) c.edit(s, i);
    const long kept = vdtest::alloc::liveBytes();
    s.model.getImpl()->forgetHistory();
    const long released = kept - vdtest::alloc::liveBytes();
    detachAll();
    return released / static_cast<long>(kEdits - 1);
}

ElementSequence<Node>& items(Subject& s) { return *s.owner.getImpl()->items; }
ElementSequence<Node>& list(Subject& s) { return *s.owner.getImpl()->list; }
UnorderedElementSet<Node>& bag(Subject& s) { return *s.owner.getImpl()->bag; }
UnorderedElementSet<Node>& bagRefs(Subject& s) { return *s.owner.getImpl()->bagRefs; }
rz::zero::ElementSequence<Command>& commands(Subject& s) { return s.composite->getCommandsMutable(); }
rz::zero::PrimitiveSequence<Uuid>& nodes(Subject& s) { return s.group->getNodesMutable(); }

std::vector<Case> cases() {
    using S = Subject;
    using I = std::size_t;
    return {
        // The element sequence, unique and not.
        {"sequence add", [](S& s, I i) { items(s).add(s.spare[i]); }},
        {"sequence insert at the front", [](S& s, I i) { list(s).insert(list(s).begin(), s.spare[i]); }},
        {"sequence erase at the front", [](S& s, I) { list(s).erase(list(s).begin()); }},
        {"sequence set", [](S& s, I i) { items(s).positionAt(i).set(s.spare[i]); }},
        {"sequence basicAdd", [](S& s, I i) { list(s).basicAdd(s.spare[i]); }},
        {"sequence basicRemove", [](S& s, I i) { list(s).basicRemove(s.members[i]); }},
        {"sequence genericAdd", [](S& s, I i) { generic(items(s)).genericAdd(s.spare[i]); }},
        {"sequence genericInsert", [](S& s, I i) { generic(list(s)).genericInsert(s.spare[i], 1); }},
        {"sequence genericEnsureAt of a new element",
         [](S& s, I i) { generic(items(s)).genericEnsureAt(s.spare[i], 0); }},
        {"sequence genericEnsureAt in place",
         [](S& s, I i) { generic(items(s)).genericEnsureAt(s.members[i], i); }},
        {"sequence genericEnsureAt that moves a held element",
         [](S& s, I i) { generic(items(s)).genericEnsureAt(s.members[2 * i + 1], 2 * i); }},
        {"sequence genericReplace", [](S& s, I i) { generic(items(s)).genericReplace(s.spare[i], i); }},
        {"sequence genericRemove", [](S& s, I i) { generic(items(s)).genericRemove(s.members[i]); }},
        {"sequence genericRemoveAt", [](S& s, I) { generic(items(s)).genericRemoveAt(0); }},
        // The element set, plain and with an opposite end.
        {"set insert", [](S& s, I i) { bagRefs(s).insert(s.spare[i]); }},
        {"set erase", [](S& s, I i) { bagRefs(s).erase(bagRefs(s).find(s.members[i])); }},
        {"set basicAdd of a new element", [](S& s, I i) { bag(s).basicAdd(s.spare[i]); }},
        {"set basicAdd of a member", [](S& s, I i) { bag(s).basicAdd(s.members[i]); }},
        {"set basicRemove of a member", [](S& s, I i) { bag(s).basicRemove(s.members[i]); }},
        {"set basicRemove of a stranger", [](S& s, I i) { bag(s).basicRemove(s.spare[i]); }},
        {"set addProxy", [](S& s, I i) { bag(s).addProxy(s.proxies[i]); }},
        {"set addProxy and removeProxy",
         [](S& s, I i) {
             bag(s).addProxy(s.proxies[i]);
             bag(s).removeProxy(s.proxies[i]);
         }},
        {"set basicAddWithProxy", [](S& s, I i) { bag(s).basicAddWithProxy(s.proxies[i]); }},
        {"set genericAdd", [](S& s, I i) { bag(s).getGenericInterface()->genericAdd(s.spare[i]); }},
        {"set genericRemove", [](S& s, I i) { bag(s).getGenericInterface()->genericRemove(s.members[i]); }},
        // The composite command's list.
        {"composite add", [](S& s, I i) { commands(s).add(s.spareCommands[i]); }},
        {"composite insert at the front",
         [](S& s, I i) { commands(s).insert(commands(s).begin(), s.spareCommands[i]); }},
        {"composite erase at the front", [](S& s, I) { commands(s).erase(commands(s).begin()); }},
        {"composite set", [](S& s, I i) { commands(s).positionAt(i).set(s.spareCommands[i]); }},
        // The UUID sequence.
        {"uuid push_back", [](S& s, I i) { nodes(s).push_back(s.spareUuids[i]); }},
        {"uuid erase", [](S& s, I) { nodes(s).erase(nodes(s).begin()); }},
        {"uuid genericAdd", [](S& s, I i) { nodes(s).genericAdd(box(s.spareUuids[i])); }},
        {"uuid genericRemove", [](S& s, I i) { nodes(s).genericRemove(box(s.uuids[i])); }},
        {"uuid genericInsert", [](S& s, I i) { generic(nodes(s)).genericInsert(box(s.spareUuids[i]), 0); }},
        {"uuid genericReplace", [](S& s, I i) { generic(nodes(s)).genericReplace(box(s.spareUuids[i]), i); }},
        {"uuid genericRemoveAt", [](S& s, I) { generic(nodes(s)).genericRemoveAt(0); }},
    };
}

}  // namespace

TEST(HistorySize, AnEditInATransactionOfItsOwnKeepsHistoryOfItsOwnSize) {
    MetaPackageQorvCommands::getInstance();
    TestPackage::get();
    for (const Case& c : cases()) {
        const long small = historyPerEdit(c, kSmall);
        const long large = historyPerEdit(c, kLarge);
        // A copy of the larger collection is kilobytes; the edit's own record is
        // the same at both sizes.
        EXPECT_LE(large, small + 64) << c.name << ": " << small << " bytes per edit at " << kSmall
                                     << " entries, " << large << " at " << kLarge;
    }
}
