/*
 * Builds a small meta package at run time and supplies the elements of its classes with values,
 * inverse ends and change storage. The singleton makes the class and property handles on first
 * use; element constructors then read those handles to create their collections, so the package
 * exists before any element does. An announced change saves the old field into a per-class
 * storage, from which rollback, commit comparison and old-value reads work, all through the shared
 * KeptProperties template. Elements enter a global set of live pointers on construction and leave
 * it on destruction, and detachAll uses that set to break reference cycles between them. Calls
 * that reach a node's inverse ends are also logged globally.
 */
#include "TestPackage.hpp"

#include "commands/CompositeCommand.hpp"
#include "rz/Error.hpp"
#include "schema/MetaPackageQorvCommands.hpp"

#include <algorithm>
#include <type_traits>
#include <unordered_set>

namespace seqtest {

using rz::zero::AbstractOwnedCollection;
using rz::zero::ElementId;
using rz::zero::ElementImpl;
using rz::zero::Transaction;
using rz::zero::ValueFlags;
using rz::zero::ValueMeta;
namespace meta = rz::zero::meta;

// ---------------------------------------------------------------------------
// The package.

TestPackage& TestPackage::get() {
    // Allocated once and not deleted, so the handles stay usable for elements destroyed during
    // static destruction. The constructor must not call get(): re-entering the initialisation of a
    // local static is undefined behaviour, which is why it works on its own members.
    static TestPackage* instance = new TestPackage();
    return *instance;
}

// Works in dependency order: classes first, then properties that name those classes as owner and
// type, then opposites, which need both properties to exist.
TestPackage::TestPackage() {
    meta::MetaRegistry* registry = meta::MetaRegistry::getInstance();
    const Class& command = Command::metaClass();  // builds the editor's package first
    MetaPackageQorvCommands* commands = MetaPackageQorvCommands::getInstance();
    buildPackage(u"http://schemas.test/seqtest", {u"seqtest"}, [&](const meta::Package& pkg) {
        owner = createClass(u"Owner", "seqtest.Owner", false, "5d0f6c2e-1a3b-4c5d-8e9f-0a1b2c3d4e01");
        node = createClass(u"Node", "seqtest.Node", false, "5d0f6c2e-1a3b-4c5d-8e9f-0a1b2c3d4e02");
        holder = createClass(u"Holder", "seqtest.Holder", false, "5d0f6c2e-1a3b-4c5d-8e9f-0a1b2c3d4e03");
        // With Command as superclass, each class inherits its properties, so the new property
        // indices further down have to start after the inherited ones.
        for (Class* c : {&owner, &node, &holder}) {
            c->getImpl()->setOwningPackage(pkg);
            c->getImpl()->setSuperclass(command);
        }
        // One property to create. A null `type` stands for Command itself, and `ordered` defaults
        // to true, so only the rows of unordered sets spell out the tenth value.
        struct Row {
            Property* member;
            const char16_t* name;
            const char* uuid;
            Class* owningClass;
            Class* type;
            ValueFlags multiplicity;
            bool containment;
            bool unique;
            bool crossModel;
            bool ordered = true;
        };
        constexpr auto Many = ValueFlags::Sequence;
        constexpr auto One = ValueFlags::Optional;
        const Row rows[] = {
            {&items, u"items", "5d0f6c2e-1a3b-4c5d-8e9f-0a1b2c3d4e10", &owner, &node, Many, false, true,
             false},
            {&list, u"list", "5d0f6c2e-1a3b-4c5d-8e9f-0a1b2c3d4e11", &owner, &node, Many, false, false,
             false},
            {&children, u"children", "5d0f6c2e-1a3b-4c5d-8e9f-0a1b2c3d4e12", &owner, &node, Many, true, false,
             false},
            {&refs, u"refs", "5d0f6c2e-1a3b-4c5d-8e9f-0a1b2c3d4e13", &owner, &node, Many, false, true, false},
            {&links, u"links", "5d0f6c2e-1a3b-4c5d-8e9f-0a1b2c3d4e14", &owner, &node, Many, false, false,
             false},
            {&parts, u"parts", "5d0f6c2e-1a3b-4c5d-8e9f-0a1b2c3d4e15", &owner, &node, Many, true, false,
             false},
            {&remote, u"remote", "5d0f6c2e-1a3b-4c5d-8e9f-0a1b2c3d4e16", &owner, &node, Many, false, true,
             true},
            {&any, u"any", "5d0f6c2e-1a3b-4c5d-8e9f-0a1b2c3d4e17", &owner, nullptr, Many, false, false,
             false},
            {&referrer, u"referrer", "5d0f6c2e-1a3b-4c5d-8e9f-0a1b2c3d4e20", &node, &owner, One, false, false,
             false},
            {&linkedBy, u"linkedBy", "5d0f6c2e-1a3b-4c5d-8e9f-0a1b2c3d4e21", &node, &owner, Many, false,
             false, false},
            {&partOf, u"partOf", "5d0f6c2e-1a3b-4c5d-8e9f-0a1b2c3d4e22", &node, &owner, One, false, false,
             false},
            {&bag, u"bag", "5d0f6c2e-1a3b-4c5d-8e9f-0a1b2c3d4e30", &owner, &node, Many, false, false, false,
             false},
            {&bagRefs, u"bagRefs", "5d0f6c2e-1a3b-4c5d-8e9f-0a1b2c3d4e31", &owner, &node, Many, false, false,
             false, false},
            {&bagLinks, u"bagLinks", "5d0f6c2e-1a3b-4c5d-8e9f-0a1b2c3d4e32", &owner, &node, Many, false,
             false, false, false},
            {&bagChildren, u"bagChildren", "5d0f6c2e-1a3b-4c5d-8e9f-0a1b2c3d4e33", &owner, &node, Many, true,
             false, false, false},
            {&bagParts, u"bagParts", "5d0f6c2e-1a3b-4c5d-8e9f-0a1b2c3d4e34", &owner, &node, Many, true, false,
             false, false},
            {&bagRemote, u"bagRemote", "5d0f6c2e-1a3b-4c5d-8e9f-0a1b2c3d4e35", &owner, &node, Many, false,
             false, true, false},
        };
        // Owner and Node extend Command separately, so each counts its own indices from the same
        // start. With C for PROPERTY_COUNT, items gets C, list C+1 and any C+7; the Node rows then
        // take C to C+2 from the other counter, and bag continues Owner's at C+8. Reordering rows
        // of one class renumbers its properties.
        std::uint64_t ownerIndex = Command::Impl::PROPERTY_COUNT;
        std::uint64_t nodeIndex = Command::Impl::PROPERTY_COUNT;
        for (const Row& row : rows) {
            *row.member = createProperty(row.name, row.multiplicity, row.containment, row.uuid);
            Property::Impl* p = row.member->getImpl();
            p->setIsOrdered(row.ordered);
            p->setIsUnique(row.unique);
            p->setIsCrossModel(row.crossModel);
            p->setOwningType(*row.owningClass);
            // The null type of `any` becomes Command, which matches its sequence of Command
            // elements in Owner::Impl.
            p->setType(row.type ? meta::Type(*row.type) : meta::Type(command));
            setPropertyIndex(*row.member, row.owningClass == &owner ? ownerIndex++ : nodeIndex++);
        }
        // These two hold UUID values rather than elements, so they take their type from the
        // registry by name and do not fit Row, whose type is a class. The identifiers below are
        // matched to them by position.
        const std::pair<Property*, bool> uuidRows[] = {{&tags, false}, {&uniqueTags, true}};
        const char* uuidRowIds[] = {"5d0f6c2e-1a3b-4c5d-8e9f-0a1b2c3d4e18",
                                    "5d0f6c2e-1a3b-4c5d-8e9f-0a1b2c3d4e19"};
        for (std::size_t i = 0; i < 2; ++i) {
            // The binding copies the pair, but `member` is still a pointer to the package's own
            // field, so the assignment below reaches the package.
            auto [member, unique] = uuidRows[i];
            *member = createProperty(i == 0 ? u"tags" : u"uniqueTags", Many, false, uuidRowIds[i]);
            member->getImpl()->setIsOrdered(true);
            member->getImpl()->setIsUnique(unique);
            member->getImpl()->setOwningType(owner);
            member->getImpl()->setType(registry->getType(u"UUID"));
            // Continues Owner's numbering after the fourteen rows above: tags gets C+14 and
            // uniqueTags C+15, the highest index of the class.
            setPropertyIndex(*member, ownerIndex++);
        }
        // Links both directions. Each end of a pair must already have been created, since the
        // opposite is stored as the property's implementation pointer.
        auto pair = [](Property& a, Property& b) {
            a.getImpl()->setOpposite(b.getImpl());
            b.getImpl()->setOpposite(a.getImpl());
        };
        pair(refs, referrer);
        pair(links, linkedBy);
        pair(parts, partOf);
        // The sets keep the same ends as their ordered neighbours; the ends
        // themselves stay paired with the sequences.
        bagRefs.getImpl()->setOpposite(referrer.getImpl());
        // One direction only: bagLinks leads to linkedBy, while linkedBy still answers links as
        // its opposite. Using `pair` here would redirect linkedBy and break the sequence's
        // pairing.
        bagLinks.getImpl()->setOpposite(linkedBy.getImpl());
        bagParts.getImpl()->setOpposite(partOf.getImpl());

        // `type` is a reference to a handle of the editor's package singleton, not a copy, so a
        // row is only good while that handle exists.
        struct HolderRow {
            Property* member;
            const char16_t* name;
            const char* uuid;
            const Class& type;
            bool ordered;
            bool unique;
        };
        // The first four rows run through each combination of ordered and unique over one element
        // type. The last is the one for which Holder::Impl makes a collection.
        const HolderRow holderRows[] = {
            {&orderedUnique, u"orderedUnique", "5d0f6c2e-1a3b-4c5d-8e9f-0a1b2c3d4e40", commands->m_AutoGroup,
             true, true},
            {&orderedPlain, u"orderedPlain", "5d0f6c2e-1a3b-4c5d-8e9f-0a1b2c3d4e41", commands->m_AutoGroup,
             true, false},
            {&unorderedUnique, u"unorderedUnique", "5d0f6c2e-1a3b-4c5d-8e9f-0a1b2c3d4e42",
             commands->m_AutoGroup, false, true},
            {&unorderedPlain, u"unorderedPlain", "5d0f6c2e-1a3b-4c5d-8e9f-0a1b2c3d4e43",
             commands->m_AutoGroup, false, false},
            {&composites, u"composites", "5d0f6c2e-1a3b-4c5d-8e9f-0a1b2c3d4e44", commands->m_CompositeCommand,
             false, false},
        };
        std::uint64_t holderIndex = Command::Impl::PROPERTY_COUNT;
        for (const HolderRow& row : holderRows) {
            *row.member = createProperty(row.name, Many, false, row.uuid);
            Property::Impl* p = row.member->getImpl();
            p->setIsOrdered(row.ordered);
            p->setIsUnique(row.unique);
            p->setOwningType(holder);
            p->setType(meta::Type(row.type));
            setPropertyIndex(*row.member, holderIndex++);
        }
        // Set one way only, leaving the editor's property as it was. The Holder constructor reads
        // this opposite back when it prepares its collection.
        composites.getImpl()->setOpposite(commands->m_CompositeCommand_commands.getImpl());
    });
}

// ---------------------------------------------------------------------------
// Live elements and their cycles.

namespace {

// Plain pointers that keep no element alive; each constructor inserts its element and each
// destructor erases it. The set itself is not destroyed, so an element that dies during static
// destruction can still erase itself. Access takes no lock.
std::unordered_set<ModelElement::Impl*>& live() {
    static auto* elements = new std::unordered_set<ModelElement::Impl*>();
    return *elements;
}

/// The sequence of `p` with the property's opposite end, as the framework sets it up.
template <class X>
std::unique_ptr<ElementSequence<X>> makeSequence(ModelElement::Impl* owner, const Property& p) {
    // Uniqueness comes from the property, so `items` rejects or accepts duplicates by its row
    // above and not by anything at the call site.
    auto sequence = std::make_unique<ElementSequence<X>>(owner, p.getImpl(), p.getImpl()->isUnique());
    sequence->setInverseProperty(p.getImpl()->getOpposite());
    return sequence;
}

/// The set of `p` with the property's opposite end, as the framework sets it up.
template <class X>
std::unique_ptr<UnorderedElementSet<X>> makeSet(ModelElement::Impl* owner, const Property& p) {
    // Unlike a sequence, a set is given no uniqueness flag; the property is all it is told.
    auto set = std::make_unique<UnorderedElementSet<X>>(owner, p.getImpl());
    set->setInverseProperty(p.getImpl()->getOpposite());
    return set;
}

/// Drops a set's members and pending proxies without telling anyone.
template <class X>
void dropAll(UnorderedElementSet<X>& set) {
    // Members and pending proxies are separate stores, so clearing one would leave what the other
    // holds.
    set.m_values.clear();
    set.clearProxies();
}

// T may be a sequence, a set, or the abstract collection itself, as in Holder. The cast brings
// them to the one base type, so a single helper serves live fields and storage slots alike.
template <class T>
Value collectionValue(const Property& p, const std::unique_ptr<T>& sequence) {
    return Value::ofCollection(p, static_cast<AbstractOwnedCollection*>(sequence.get()));
}

/// The value of a single-valued element end: empty, or one element typed Owner.
Value elementValue(const ModelElement& e) {
    const meta::Type type(TestPackage::get().owner);
    // An empty end still yields a typed value, with a count of 0 instead of 1. For a filled end
    // the value gets its own heap copy of the handle, and the functions passed with it tell it how
    // to delete, clone and compare that copy.
    if (!e.getImpl()) return Value(ValueMeta(type, 0), nullptr, nullptr, nullptr, nullptr, nullptr);
    return Value(ValueMeta(type, 1), new ModelElement(e), &Value::genericDeleter<ModelElement>,
                 &Value::genericCloner<ModelElement>, &Value::genericComparator<ModelElement>, nullptr);
}

}  // namespace

// ---------------------------------------------------------------------------
// Change storage, written once per kind of field as the command classes' is:
// save on the first announcement, write back on rollback and undo, compare at
// commit, read as an old value. An old collection is an owner-less copy (so
// that nothing done to it is announced), null for one that was empty.

namespace {

using FrameworkStorage = ModelElement::Impl::Storage;
using ModelElementChanges = ModelElement::Impl::Changes;

// Declared without a body on purpose of selection: each kind of field has a specialisation with
// save, restore, unchanged and old, and a field type without one fails to compile.
template <class Field>
struct Kept;

/// A single-valued element end: the handle itself.
template <>
struct Kept<ModelElement> {
    // Saves an empty handle too. For a single end, empty is a real old value and needs no separate
    // marking, unlike the collections below, which skip the copy.
    static void save(ModelElement& slot, const ModelElement& field, const Property&) { slot = field; }
    static void restore(ModelElement& field, const ModelElement& slot) { field = slot; }
    // Compares identity, not content. A referrer that goes from A to B and back to A counts as
    // unchanged, so its change mark is cleared at commit.
    static bool unchanged(const ModelElement& slot, const ModelElement& field) {
        return slot.getImpl() == field.getImpl();
    }
    static Value old(ModelElement& slot, const Property&) { return elementValue(slot); }
};

/// An element sequence, copied without upkeep: the elements' other sides are
/// their own storages' to restore. As the UUID sequences of the command
/// classes: unchanged only when it was empty and is empty again.
template <class X>
struct Kept<std::unique_ptr<ElementSequence<X>>> {
    using Field = std::unique_ptr<ElementSequence<X>>;
    static Field detached(const Property& p) {
        return std::make_unique<ElementSequence<X>>(nullptr, p.getImpl(), p.getImpl()->isUnique());
    }
    // A missing sequence and an empty one count as the same thing.
    static bool has(const Field& field) { return field && !field->empty(); }
    // Returning early leaves the slot null, and a null slot is how the other functions here
    // recognise a sequence that was empty.
    static void save(Field& slot, const Field& field, const Property& p) {
        if (!has(field)) return;
        // Copied before it replaces the earlier copy, so a failed copy keeps it.
        Field copy = detached(p);
        ModelElement::Impl::_basicCopyValues(copy.get(), field.get());
        slot = std::move(copy);
    }
    // The field keeps its sequence object and only the contents are replaced. The slot is null
    // when the old sequence was empty, so the source passed on can be null.
    static void restore(Field& field, const Field& slot) {
        ModelElement::Impl::_basicCopyValues(field.get(), slot.get());
    }
    // Contents are not compared. Going from [] to [A] and back to [] is unchanged, but going from
    // [A] to [] and back to [A] stays marked as a change, because the slot holds a copy.
    static bool unchanged(const Field& slot, const Field& field) { return !slot && !has(field); }
    // A value needs a collection to refer to, so a null slot is filled with an empty copy first.
    // The storage owns that copy.
    static Value old(Field& slot, const Property& p) {
        if (!slot) slot = detached(p);
        return collectionValue(p, slot);
    }
};

/// An element set over X, held as `Field`: its members and its pending
/// proxies, copied without upkeep. A set with neither counts as empty, whether
/// or not its map of proxies was ever made.
template <class X, class Field>
struct KeptSet {
    using Set = UnorderedElementSet<X>;
    using Slot = std::unique_ptr<Set>;
    // Field is either the set's own pointer type or, for Holder, a pointer to the abstract
    // collection. The cast is unchecked, so the object behind it must really be an
    // UnorderedElementSet over X. A null field gives null.
    static Set* set(const Field& field) { return static_cast<Set*>(field.get()); }
    static Slot detached(const Property& p) { return std::make_unique<Set>(nullptr, p.getImpl()); }
    // A set with no members but one pending proxy must still be saved, or a rollback would lose
    // that proxy. getProxies() may be null, hence the check before it is read.
    static bool has(const Field& field) {
        const Set* s = set(field);
        return s && (!s->empty() || (s->getProxies() && !s->getProxies()->empty()));
    }
    // The copy is complete before it moves into the slot, so a copy that throws leaves the slot as
    // it was.
    static void save(Slot& slot, const Field& field, const Property& p) {
        if (!has(field)) return;
        Slot copy = detached(p);
        copy->basicCopyValues(*set(field));
        slot = std::move(copy);
    }
    // basicCopyValues takes a reference, so a null slot cannot be passed on; an empty set made on
    // the spot is the source instead. The field itself must not be null here.
    static void restore(Field& field, const Slot& slot) {
        if (slot) return set(field)->basicCopyValues(*slot);
        // Empty, members and proxies, as a copy of a set that never held any.
        const Slot none = detached(set(field)->getCollectionProperty());
        set(field)->basicCopyValues(*none);
    }
    static bool unchanged(const Slot& slot, const Field& field) { return !slot && !has(field); }
    static Value old(Slot& slot, const Property& p) {
        if (!slot) slot = detached(p);
        return collectionValue(p, slot);
    }
};

// Picks KeptSet for fields declared as a set. Holder's field is declared as the abstract
// collection, so it names KeptSet directly through Keeps.
template <class X>
struct Kept<std::unique_ptr<UnorderedElementSet<X>>> : KeptSet<X, std::unique_ptr<UnorderedElementSet<X>>> {};

// Recovers a field's type from a pointer to it: &Owner::Impl::items gives
// std::unique_ptr<ElementSequence<Node>>. KeepsField uses that type to choose the matching Kept.
template <class M>
struct MemberType;
template <class C, class T>
struct MemberType<T C::*> {
    using type = T;
};

/// One kept property: the package's handle of it, the element's field and
/// the storage's slot, with the field's kind.
template <Property TestPackage::*P, auto FieldMember, auto SlotMember, class K>
struct Keeps {
    using Kind = K;
    // The two member pointers are compile-time constants applied to an element and to its storage.
    // The property handle only exists once the package is built, so P merely names the package's
    // member and is resolved on each call.
    static constexpr auto field = FieldMember;
    static constexpr auto slot = SlotMember;
    static const Property& property() { return TestPackage::get().*P; }
    static std::uint64_t index() { return property().getImpl()->getIndex(); }
};

/// A kept property whose kind follows from its field's type.
template <Property TestPackage::*P, auto FieldMember, auto SlotMember>
using KeepsField = Keeps<P, FieldMember, SlotMember, Kept<typename MemberType<decltype(FieldMember)>::type>>;

/// The storage operations of class Impl with storage StorageT over its kept
/// properties; everything else is the base command's.
template <class Impl, class StorageT, class... S>
struct KeptProperties {
    /// One past the class's highest property index.
    static std::uint64_t count(const Impl& e) {
        // Computed once per class, from the first element that asks, and reused for all later
        // ones. The indices must therefore be final before any element changes. For Owner the
        // highest is C+15, so the result is C+16.
        static const std::uint64_t n = [&] {
            std::uint64_t highest = 0;
            for (const Property& p : e.getMetaClass().getImpl()->getAllProperties())
                highest = std::max(highest, p.getImpl()->getIndex());
            return highest + 1;
        }();
        return n;
    }
    static ModelElementChanges* createChanges(const Impl& e) {
        // Takes the highest index, whereas createStorage below takes the number of slots: for
        // Node, C+2 here and C+3 there.
        return new ModelElementChanges(e.getUuid(), e.lentModel(), e.getMetaClass(), count(e) - 1);
    }
    static FrameworkStorage* createStorage(const Impl& e) {
        return new StorageT(e.getUuid(), e.lentModel(), e.getMetaClass(), count(e));
    }
    // Tries the kept properties in turn and stops at the first whose index matches. The comma
    // turns the void save into true, which ends the fold. On Owner, index C+3 fails for items,
    // list and children, saves refs, and leaves links and the rest untested.
    static void copyValue(const Impl& e, FrameworkStorage* storage, std::uint64_t index) {
        auto& s = static_cast<StorageT&>(*storage);
        const bool own =
            ((S::index() == index && (S::Kind::save(s.*S::slot, e.*S::field, S::property()), true)) || ...);
        // Takes inherited properties and any of the class's own that are not in S. The qualified
        // name makes the call non-virtual; an unqualified one would come straight back to the
        // override that called this.
        if (!own) e.Command::Impl::copyValue(storage, index);
    }
    // Visits every kept property, since several may have changed, and then lets the base command
    // restore the inherited ones.
    static void copyStateFromStorage(Impl& e, FrameworkStorage* storage) {
        const Model model = e.getModel();
        auto& s = static_cast<StorageT&>(*storage);
        (
            [&] {
                // The check matters because an unchanged property also has an empty slot.
                // Restoring it regardless would wipe a live end or collection that nobody had
                // touched.
                if (s.isChanged(S::index())) S::Kind::restore(e.*S::field, s.*S::slot);
            }(),
            ...);
        e.Command::Impl::copyStateFromStorage(storage);
    }
    // The element must be an Impl of the same class as the storage, because the downcast is
    // unchecked. Only the change mark is cleared; neither slot nor field is altered.
    static void revertUnchanged(StorageT& s, ModelElement::Impl* element) {
        const auto& e = static_cast<const Impl&>(*element);
        (
            [&] {
                if (s.isChanged(S::index()) && S::Kind::unchanged(s.*S::slot, e.*S::field))
                    s.clearChanged(S::index());
            }(),
            ...);
        s.Command::Impl::Storage::revertUnchanged(element);
    }
    // Answers for a kept property only if it is marked as changed, as its slot holds nothing
    // meaningful otherwise. Everything else goes to the base storage.
    static Value getOldValue(const StorageT& s, const Property& p, const Tag& tag) {
        Value result;
        // An old collection may be made on the spot: reading it keeps it.
        auto& slots = const_cast<StorageT&>(s);
        const bool own = ((p.getImpl() == S::property().getImpl() && s.isChanged(S::index()) &&
                           (result = S::Kind::old(slots.*S::slot, p), true)) ||
                          ...);
        if (own) return result;
        return s.Command::Impl::Storage::getOldValue(p, tag);
    }
};

}  // namespace

// One log for all nodes, in the order the calls arrive. It grows until the caller empties it
// through the returned reference, and it holds plain pointers, so an entry can outlast its
// element.
std::vector<EndCall>& endCalls() {
    static std::vector<EndCall> calls;
    return calls;
}

// Handles to every live element are taken before anything is detached. Detaching can drop the last
// other reference to an element, whose destructor erases it from live(); doing that while walking
// live() would invalidate the iteration. Elements held by nothing else go when `keep` does.
void detachAll() {
    std::vector<ModelElement> keep;
    for (ModelElement::Impl* e : live()) keep.emplace_back(e);
    for (const ModelElement& e : keep) {
        if (auto* n = dynamic_cast<Node::Impl*>(e.getImpl())) n->detach();
        if (auto* o = dynamic_cast<Owner::Impl*>(e.getImpl())) o->detach();
        if (auto* h = dynamic_cast<Holder::Impl*>(e.getImpl())) h->detach();
    }
}

// ---------------------------------------------------------------------------
// Node.

Node::Impl::Impl(const Model& model, const boost::uuids::uuid& uuid, boost::optional<ProxyId> proxy)
    : Command::Impl(model, uuid) {
    // Without a proxy id the node is an ordinary element.
    if (proxy) setProxyId(std::move(proxy));
    linkedBy = makeSequence<Owner>(this, TestPackage::get().linkedBy);
    // Comes last in the constructor: if an earlier step throws, no destructor body runs, and an
    // entry made before it would be left dangling.
    live().insert(this);
}

Node::Impl::~Impl() { live().erase(this); }

// Properties are recognised by implementation pointer, so a different handle to the same property
// matches as well. Unknown ones go to the base command.
Value Node::Impl::getPropertyValue(const Property& p, const Tag& tag) const {
    const TestPackage& pk = TestPackage::get();
    if (p.getImpl() == pk.referrer.getImpl()) return elementValue(referrer);
    if (p.getImpl() == pk.partOf.getImpl()) return elementValue(partOf);
    if (p.getImpl() == pk.linkedBy.getImpl()) return collectionValue(p, linkedBy);
    return Command::Impl::getPropertyValue(p, tag);
}

// Logs the call before anything else, so a call that fails is on record too. The failure flag is
// cleared before raising, which makes it fail one call only, and no end has changed by then.
void Node::Impl::inverseAdd(const ModelElement& owner, const Property& p) {
    endCalls().push_back({EndCall::InverseAdd, this, owner.getImpl(), p.getImpl()});
    if (failNextInverseAdd) {
        failNextInverseAdd = false;
        rz::zero::detail::raise("TestFailure");
    }
    const TestPackage& pk = TestPackage::get();
    if (p.getImpl() == pk.referrer.getImpl() || p.getImpl() == pk.partOf.getImpl()) {
        // Announced before the assignment, because the old value is saved on the announcement; the
        // other way round, the storage would keep the new owner. An owner already there is simply
        // replaced.
        notifyModifying(p.getImpl()->getIndex());
        (p.getImpl() == pk.referrer.getImpl() ? referrer : partOf) = owner;
    } else if (p.getImpl() == pk.linkedBy.getImpl()) {
        _basicAdd(linkedBy.get(), owner);
    } else {
        Command::Impl::inverseAdd(owner, p);
    }
}

void Node::Impl::inverseRemove(const ModelElement& owner, const Property& p) {
    endCalls().push_back({EndCall::InverseRemove, this, owner.getImpl(), p.getImpl()});
    const TestPackage& pk = TestPackage::get();
    if (p.getImpl() == pk.referrer.getImpl() || p.getImpl() == pk.partOf.getImpl()) {
        ModelElement& end = p.getImpl() == pk.referrer.getImpl() ? referrer : partOf;
        // An owner that the end no longer names has nothing to remove. If referrer has moved from
        // A to B and A's removal arrives afterwards, B stays and no change is announced. The call
        // has been logged all the same.
        if (!end.getImpl() || end.getImpl() != owner.getImpl()) return;
        notifyModifying(p.getImpl()->getIndex());
        end.reset();
    } else if (p.getImpl() == pk.linkedBy.getImpl()) {
        _basicRemove(linkedBy.get(), owner);
    } else {
        Command::Impl::inverseRemove(owner, p);
    }
}

// Writes the fields directly, with no announcement and no call to the other side, so nothing is
// saved for undo. The linkedBy sequence itself stays in place, as other methods use it without a
// null check.
void Node::Impl::detach() {
    referrer.reset();
    partOf.reset();
    linkedBy->m_values.clear();
}

// Construction and the creation notice both fall within one transaction. generateNewUuid() runs
// even when a uuid is given, since value_or evaluates its argument first.
Node Node::create(const Model& model, boost::optional<boost::uuids::uuid> uuid) {
    Transaction t = model.getImpl()->beginTransaction();
    Node n{ModelElement(new Impl(model, uuid.value_or(ElementImpl::generateNewUuid()), boost::none))};
    n->notifyCreated();
    t.commit();
    return n;
}

Node Node::proxyFor(const Model& model, const ModelElement& target, bool crossModel,
                    boost::optional<boost::uuids::uuid> uuid) {
    // The target must not be null, as its implementation is read at once.
    const ModelElement::Impl* t = target.getImpl();
    // The id names the target by its model's identity and its own identifier. The extra text is
    // present only for a cross-model proxy.
    ProxyId id(ElementId{t->getModelImpl()->identity(), t->identifier()},
               crossModel ? boost::optional<std::u16string>(u"x") : boost::none);
    // Without a uuid the proxy takes the target's own. A given one changes only the proxy's uuid;
    // the id still points at the target. No creation notice is sent.
    return Node{ModelElement(new Impl(model, uuid.value_or(t->getUuid()), std::move(id)))};
}

// The stranger is constructed but its creation is not announced, so the id points at an element
// the model has not been told about. The stranger's handle ends with this function.
Node Node::danglingProxy(const Model& model) {
    Node stranger{ModelElement(new Impl(model, ElementImpl::generateNewUuid(), boost::none))};
    ProxyId id(ElementId{model.getImpl()->identity(), stranger->identifier()});
    return Node{ModelElement(new Impl(model, ElementImpl::generateNewUuid(), std::move(id)))};
}

Node Node::proxyOfAProxy(const Model& model) {
    Node inner = danglingProxy(model);
    Transaction t = model.getImpl()->beginTransaction();
    // Unlike the plain dangling proxy, the inner one is announced to the model, so that the outer
    // proxy's target is itself a created element.
    inner->notifyCreated();
    t.commit();
    return proxyFor(model, inner);
}

Node Node::proxyOfAnInvalidElement(const Model& model) {
    Node target = create(model);
    // Invalidated only after create() has committed. The proxy's id is built afterwards from the
    // invalid element's own model and identifier.
    target->invalidate();
    return proxyFor(model, target);
}

// ---------------------------------------------------------------------------
// Owner.

Owner::Impl::Impl(const Model& model, const boost::uuids::uuid& uuid) : Command::Impl(model, uuid) {
    const TestPackage& pk = TestPackage::get();
    items = makeSequence<Node>(this, pk.items);
    list = makeSequence<Node>(this, pk.list);
    children = makeSequence<Node>(this, pk.children);
    refs = makeSequence<Node>(this, pk.refs);
    links = makeSequence<Node>(this, pk.links);
    parts = makeSequence<Node>(this, pk.parts);
    remote = makeSequence<Node>(this, pk.remote);
    // Made over Command rather than Node. Its different type is also why it is handled apart from
    // the other sequences in getPropertyValue and detach.
    any = makeSequence<Command>(this, pk.any);
    bag = makeSet<Node>(this, pk.bag);
    bagRefs = makeSet<Node>(this, pk.bagRefs);
    bagLinks = makeSet<Node>(this, pk.bagLinks);
    bagChildren = makeSet<Node>(this, pk.bagChildren);
    bagParts = makeSet<Node>(this, pk.bagParts);
    bagRemote = makeSet<Node>(this, pk.bagRemote);
    live().insert(this);
}

Owner::Impl::~Impl() { live().erase(this); }

Value Owner::Impl::getPropertyValue(const Property& p, const Tag& tag) const {
    const TestPackage& pk = TestPackage::get();
    // The table holds pointers to the fields, because a unique_ptr cannot be copied into it.
    const std::pair<const Property*, const std::unique_ptr<ElementSequence<Node>>*> own[] = {
        {&pk.items, &items}, {&pk.list, &list},   {&pk.children, &children}, {&pk.refs, &refs},
        {&pk.links, &links}, {&pk.parts, &parts}, {&pk.remote, &remote}};
    for (const auto& [property, sequence] : own)
        if (p.getImpl() == property->getImpl()) return collectionValue(p, *sequence);
    if (p.getImpl() == pk.any.getImpl()) return collectionValue(p, any);
    const std::pair<const Property*, const std::unique_ptr<UnorderedElementSet<Node>>*> sets[] = {
        {&pk.bag, &bag},           {&pk.bagRefs, &bagRefs},
        {&pk.bagLinks, &bagLinks}, {&pk.bagChildren, &bagChildren},
        {&pk.bagParts, &bagParts}, {&pk.bagRemote, &bagRemote}};
    for (const auto& [property, set] : sets)
        if (p.getImpl() == property->getImpl()) return collectionValue(p, *set);
    return Command::Impl::getPropertyValue(p, tag);
}

void Owner::Impl::detach() {
    for (auto* sequence : {&items, &list, &children, &refs, &links, &parts, &remote})
        (*sequence)->m_values.clear();
    any->m_values.clear();
    // Sets go through dropAll because they may hold pending proxies besides their members.
    for (auto* set : {&bag, &bagRefs, &bagLinks, &bagChildren, &bagParts, &bagRemote}) dropAll(**set);
}

Owner Owner::create(const Model& model) {
    Transaction t = model.getImpl()->beginTransaction();
    Owner o{ModelElement(new Impl(model, ElementImpl::generateNewUuid()))};
    o->notifyCreated();
    t.commit();
    return o;
}

// ---------------------------------------------------------------------------
// Holder.

Holder::Impl::Impl(const Model& model, const boost::uuids::uuid& uuid) : Command::Impl(model, uuid) {
    // The collection comes from the element type's own factory, not from makeSet, so its concrete
    // type is the factory's choice and the field is declared as the abstract collection.
    const Property& p = TestPackage::get().composites;
    const meta::Class& type = qorv::vd::command::CompositeCommand::metaClass();
    // The factory takes the owner as a handle and counts nothing on it; this
    // element is still being made, so the handle borrows it without a reference.
    struct Borrowed {
        ModelElement handle;
        // Releasing in a destructor also covers a factory that throws. Otherwise the handle would
        // give back a reference it had not taken, on an element still under construction.
        ~Borrowed() { handle.release(); }
    } owner{ModelElement::adopt(this)};
    composites.reset(type.getImpl()->getCollectionFactory()(owner.handle, p));
    // The factory answers a general collection, and only a ReferenceCollection has an inverse
    // property to set.
    if (auto* set = dynamic_cast<rz::zero::ReferenceCollection*>(composites.get()))
        set->setInverseProperty(p.getImpl()->getOpposite());
    live().insert(this);
}

Holder::Impl::~Impl() { live().erase(this); }

Value Holder::Impl::getPropertyValue(const Property& p, const Tag& tag) const {
    if (p.getImpl() == TestPackage::get().composites.getImpl()) return collectionValue(p, composites);
    return Command::Impl::getPropertyValue(p, tag);
}

void Holder::Impl::detach() {
    // m_values is reachable only through the concrete set type. A collection of another type, or
    // none, is left alone.
    if (auto* set = dynamic_cast<UnorderedElementSet<qorv::vd::command::CompositeCommand>*>(composites.get()))
        dropAll(*set);
}

Holder Holder::create(const Model& model) {
    Transaction t = model.getImpl()->beginTransaction();
    Holder h{ModelElement(new Impl(model, ElementImpl::generateNewUuid()))};
    h->notifyCreated();
    t.commit();
    return h;
}

// Looks only at the node's side of the relation, comparing by identity, and does not check whether
// the owner's collection holds the node.
bool otherSideHolds(Upkeep upkeep, const Owner& o, const Node& n) {
    switch (upkeep) {
        case Upkeep::None:
            return false;
        case Upkeep::Container:
            return n->getContainer() == o.getImpl();
        case Upkeep::Referrer:
            return n->referrer.getImpl() == o.getImpl();
        case Upkeep::LinkedBy:
            for (const Owner& held : n->linkedBy->m_values)
                if (held.getImpl() == o.getImpl()) return true;
            return false;
        case Upkeep::PartOfOnly:
            return n->partOf.getImpl() == o.getImpl();
    }
    // Reached only by a value outside the cases above. With no default case, compilers can warn
    // when a new Upkeep value is not handled.
    return false;
}

// ---------------------------------------------------------------------------
// The classes' storages.

class Node::Impl::Storage : public Command::Impl::Storage {
public:
    using Command::Impl::Storage::Storage;
    void revertUnchanged(ModelElement::Impl* element) override;
    Value getOldValue(const Property& p, const Tag& tag) const override;

    // Slots carry the names and types of the element's fields, which Kept relies on: save and
    // restore take field and slot as one type. They start out empty.
    ModelElement referrer, partOf;
    std::unique_ptr<ElementSequence<Owner>> linkedBy;
};

class Owner::Impl::Storage : public Command::Impl::Storage {
public:
    using Command::Impl::Storage::Storage;
    void revertUnchanged(ModelElement::Impl* element) override;
    Value getOldValue(const Property& p, const Tag& tag) const override;

    // A new property needs a slot here, a field in Owner::Impl and a KeepsField entry below.
    // Without the entry, its index falls through to the base command.
    std::unique_ptr<ElementSequence<Node>> items, list, children, refs, links, parts, remote;
    std::unique_ptr<ElementSequence<Command>> any;
    std::unique_ptr<UnorderedElementSet<Node>> bag, bagRefs, bagLinks, bagChildren, bagParts, bagRemote;
};

class Holder::Impl::Storage : public Command::Impl::Storage {
public:
    using Command::Impl::Storage::Storage;
    void revertUnchanged(ModelElement::Impl* element) override;
    Value getOldValue(const Property& p, const Tag& tag) const override;

    // Here slot and field differ in type: the slot is the concrete set that KeptSet makes for its
    // copies, while the field is the abstract collection.
    std::unique_ptr<UnorderedElementSet<qorv::vd::command::CompositeCommand>> composites;
};

namespace {

using NodeStored =
    KeptProperties<Node::Impl, Node::Impl::Storage,
                   KeepsField<&TestPackage::referrer, &Node::Impl::referrer, &Node::Impl::Storage::referrer>,
                   KeepsField<&TestPackage::linkedBy, &Node::Impl::linkedBy, &Node::Impl::Storage::linkedBy>,
                   KeepsField<&TestPackage::partOf, &Node::Impl::partOf, &Node::Impl::Storage::partOf>>;

using OwnerStored = KeptProperties<
    Owner::Impl, Owner::Impl::Storage,
    KeepsField<&TestPackage::items, &Owner::Impl::items, &Owner::Impl::Storage::items>,
    KeepsField<&TestPackage::list, &Owner::Impl::list, &Owner::Impl::Storage::list>,
    KeepsField<&TestPackage::children, &Owner::Impl::children, &Owner::Impl::Storage::children>,
    KeepsField<&TestPackage::refs, &Owner::Impl::refs, &Owner::Impl::Storage::refs>,
    KeepsField<&TestPackage::links, &Owner::Impl::links, &Owner::Impl::Storage::links>,
    KeepsField<&TestPackage::parts, &Owner::Impl::parts, &Owner::Impl::Storage::parts>,
    KeepsField<&TestPackage::remote, &Owner::Impl::remote, &Owner::Impl::Storage::remote>,
    KeepsField<&TestPackage::any, &Owner::Impl::any, &Owner::Impl::Storage::any>,
    KeepsField<&TestPackage::bag, &Owner::Impl::bag, &Owner::Impl::Storage::bag>,
    KeepsField<&TestPackage::bagRefs, &Owner::Impl::bagRefs, &Owner::Impl::Storage::bagRefs>,
    KeepsField<&TestPackage::bagLinks, &Owner::Impl::bagLinks, &Owner::Impl::Storage::bagLinks>,
    KeepsField<&TestPackage::bagChildren, &Owner::Impl::bagChildren, &Owner::Impl::Storage::bagChildren>,
    KeepsField<&TestPackage::bagParts, &Owner::Impl::bagParts, &Owner::Impl::Storage::bagParts>,
    KeepsField<&TestPackage::bagRemote, &Owner::Impl::bagRemote, &Owner::Impl::Storage::bagRemote>>;

/// The factory's set of the composites, held as the collection it was made as.
using KeptComposites =
    KeptSet<qorv::vd::command::CompositeCommand, std::unique_ptr<rz::zero::AbstractOwnedCollection>>;
using HolderStored = KeptProperties<Holder::Impl, Holder::Impl::Storage,
                                    Keeps<&TestPackage::composites, &Holder::Impl::composites,
                                          &Holder::Impl::Storage::composites, KeptComposites>>;

}  // namespace

// The overrides from here on only pass the element or storage to the class's KeptProperties. They
// come after the storage classes because the member pointers in those aliases need complete types.
ModelElement::Impl::Changes* Node::Impl::createChanges() const { return NodeStored::createChanges(*this); }
FrameworkStorage* Node::Impl::createStorage() const { return NodeStored::createStorage(*this); }
void Node::Impl::copyValue(FrameworkStorage* storage, std::uint64_t index) const {
    NodeStored::copyValue(*this, storage, index);
}
void Node::Impl::copyStateFromStorage(FrameworkStorage* storage) {
    NodeStored::copyStateFromStorage(*this, storage);
}
void Node::Impl::Storage::revertUnchanged(ModelElement::Impl* element) {
    NodeStored::revertUnchanged(*this, element);
}
Value Node::Impl::Storage::getOldValue(const Property& p, const Tag& tag) const {
    return NodeStored::getOldValue(*this, p, tag);
}

ModelElement::Impl::Changes* Owner::Impl::createChanges() const { return OwnerStored::createChanges(*this); }
FrameworkStorage* Owner::Impl::createStorage() const { return OwnerStored::createStorage(*this); }
void Owner::Impl::copyValue(FrameworkStorage* storage, std::uint64_t index) const {
    OwnerStored::copyValue(*this, storage, index);
}
// Sequences and sets are refilled in place, so a pointer to one of Owner's collections remains
// good across a rollback.
void Owner::Impl::copyStateFromStorage(FrameworkStorage* storage) {
    OwnerStored::copyStateFromStorage(*this, storage);
}
void Owner::Impl::Storage::revertUnchanged(ModelElement::Impl* element) {
    OwnerStored::revertUnchanged(*this, element);
}
Value Owner::Impl::Storage::getOldValue(const Property& p, const Tag& tag) const {
    return OwnerStored::getOldValue(*this, p, tag);
}

ModelElement::Impl::Changes* Holder::Impl::createChanges() const {
    return HolderStored::createChanges(*this);
}
FrameworkStorage* Holder::Impl::createStorage() const { return HolderStored::createStorage(*this); }
// Only composites, at index C+4, is saved here. The four other Holder properties, C to C+3, are
// passed to the base command.
void Holder::Impl::copyValue(FrameworkStorage* storage, std::uint64_t index) const {
    HolderStored::copyValue(*this, storage, index);
}
void Holder::Impl::copyStateFromStorage(FrameworkStorage* storage) {
    HolderStored::copyStateFromStorage(*this, storage);
}
void Holder::Impl::Storage::revertUnchanged(ModelElement::Impl* element) {
    HolderStored::revertUnchanged(*this, element);
}
Value Holder::Impl::Storage::getOldValue(const Property& p, const Tag& tag) const {
    return HolderStored::getOldValue(*this, p, tag);
}

}  // namespace seqtest
