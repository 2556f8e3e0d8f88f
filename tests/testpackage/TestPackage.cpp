/*
 * Builds a small metamodel package at run time and implements the elements that live in it. The
 * TestPackage constructor creates classes and properties, numbers them and links opposite ends;
 * the element constructors then read those properties to set up their collections, reaching the
 * package through get(), which builds it on first use. A Node logs each upkeep call in endCalls()
 * and updates the end concerned. Elements enter a process-wide registry when constructed and leave
 * it when destroyed, and detachAll() walks that registry to break reference cycles that would keep
 * them alive.
 */
#include "TestPackage.hpp"

#include "commands/CompositeCommand.hpp"
#include "rz/Error.hpp"
#include "schema/MetaPackageQorvCommands.hpp"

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
    // The instance is never deleted, so elements that die during static destruction can still use
    // it. The constructor must not call get(), directly or through an element's metaClass():
    // re-entering the initialisation of a local static is undefined.
    static TestPackage* instance = new TestPackage();
    return *instance;
}

TestPackage::TestPackage() {
    meta::MetaRegistry* registry = meta::MetaRegistry::getInstance();
    const Class& command = Command::metaClass();  // builds the editor's package first
    // Supplies the element types of Holder's properties and the opposite end of `composites`.
    MetaPackageQorvCommands* commands = MetaPackageQorvCommands::getInstance();
    buildPackage(u"http://schemas.test/seqtest", {u"seqtest"}, [&](const meta::Package& pkg) {
        owner = createClass(u"Owner", "seqtest.Owner", false, "5d0f6c2e-1a3b-4c5d-8e9f-0a1b2c3d4e01");
        node = createClass(u"Node", "seqtest.Node", false, "5d0f6c2e-1a3b-4c5d-8e9f-0a1b2c3d4e02");
        holder = createClass(u"Holder", "seqtest.Holder", false, "5d0f6c2e-1a3b-4c5d-8e9f-0a1b2c3d4e03");
        for (Class* c : {&owner, &node, &holder}) {
            c->getImpl()->setOwningPackage(pkg);
            c->getImpl()->setSuperclass(command);
        }
        // One reference property per row. `ordered` comes last with a default of true, so only the
        // rows of the unordered properties spell it out. A null `type` stands for the base
        // command, as `any` needs.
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
        // The order of the rows decides the property indices, so a row put in the middle shifts
        // the later ones of the same class. Each row points at a member that is still an empty
        // handle until the loop below assigns it.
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
        // Owner and Node derive from Command independently, so both number their own properties
        // from the first index after Command's. For Owner, items gets PROPERTY_COUNT + 0 and
        // bagRemote PROPERTY_COUNT + 13; for Node, referrer, linkedBy and partOf get + 0, + 1 and
        // + 2.
        std::uint64_t ownerIndex = Command::Impl::PROPERTY_COUNT;
        std::uint64_t nodeIndex = Command::Impl::PROPERTY_COUNT;
        for (const Row& row : rows) {
            *row.member = createProperty(row.name, row.multiplicity, row.containment, row.uuid);
            // Taken only after the assignment above, because before it the member has no
            // implementation to configure.
            Property::Impl* p = row.member->getImpl();
            p->setIsOrdered(row.ordered);
            p->setIsUnique(row.unique);
            p->setIsCrossModel(row.crossModel);
            p->setOwningType(*row.owningClass);
            p->setType(row.type ? meta::Type(*row.type) : meta::Type(command));
            // Only the chosen branch is evaluated, so each row advances the counter of its own
            // class and leaves the other alone.
            setPropertyIndex(*row.member, row.owningClass == &owner ? ownerIndex++ : nodeIndex++);
        }
        // These two have a table of their own because their type is a value type looked up in the
        // registry, which a Row cannot express with its Class pointer. They continue Owner's
        // numbering after the rows above, at PROPERTY_COUNT + 14 and + 15.
        const std::pair<Property*, bool> uuidRows[] = {{&tags, false}, {&uniqueTags, true}};
        const char* uuidRowIds[] = {"5d0f6c2e-1a3b-4c5d-8e9f-0a1b2c3d4e18",
                                    "5d0f6c2e-1a3b-4c5d-8e9f-0a1b2c3d4e19"};
        for (std::size_t i = 0; i < 2; ++i) {
            auto [member, unique] = uuidRows[i];
            *member = createProperty(i == 0 ? u"tags" : u"uniqueTags", Many, false, uuidRowIds[i]);
            member->getImpl()->setIsOrdered(true);
            member->getImpl()->setIsUnique(unique);
            member->getImpl()->setOwningType(owner);
            member->getImpl()->setType(registry->getType(u"UUID"));
            setPropertyIndex(*member, ownerIndex++);
        }
        // Sets both directions, as each end is asked for its own opposite. It may run only once
        // both properties exist, hence after the loops.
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
        bagLinks.getImpl()->setOpposite(linkedBy.getImpl());
        bagParts.getImpl()->setOpposite(partOf.getImpl());

        // Holder's properties are all multi-valued and not containments, so a row carries just
        // what varies: the element type, the order and the uniqueness.
        struct HolderRow {
            Property* member;
            const char16_t* name;
            const char* uuid;
            const Class& type;
            bool ordered;
            bool unique;
        };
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
        // Holder is a third direct subclass of Command and starts again at the same base:
        // orderedUnique gets + 0 and composites + 4.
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
        // Set in one direction only: the `commands` property belongs to the command package, and
        // its own opposite is left as that package made it.
        composites.getImpl()->setOpposite(commands->m_CompositeCommand_commands.getImpl());
    });
}

// ---------------------------------------------------------------------------
// Live elements and their cycles.

namespace {

// The registry holds plain pointers, so it keeps no element alive; the destructors take the
// entries out. The set is never deleted, so an element destroyed late in the process still finds
// it. No lock guards it, so elements must not be made or destroyed on several threads at once.
std::unordered_set<ModelElement::Impl*>& live() {
    static auto* elements = new std::unordered_set<ModelElement::Impl*>();
    return *elements;
}

/// The sequence of `p` with the property's opposite end, as the framework sets it up.
template <class X>
std::unique_ptr<ElementSequence<X>> makeSequence(ModelElement::Impl* owner, const Property& p) {
    // Uniqueness and the opposite end are read from the property once, here, so the package must
    // be fully wired before the first element is made.
    auto sequence = std::make_unique<ElementSequence<X>>(owner, p.getImpl(), p.getImpl()->isUnique());
    sequence->setInverseProperty(p.getImpl()->getOpposite());
    return sequence;
}

/// The set of `p` with the property's opposite end, as the framework sets it up.
template <class X>
std::unique_ptr<UnorderedElementSet<X>> makeSet(ModelElement::Impl* owner, const Property& p) {
    // Unlike a sequence, a set is given no uniqueness flag.
    auto set = std::make_unique<UnorderedElementSet<X>>(owner, p.getImpl());
    set->setInverseProperty(p.getImpl()->getOpposite());
    return set;
}

/// Drops a set's members and pending proxies without telling anyone.
template <class X>
void dropAll(UnorderedElementSet<X>& set) {
    // Proxies are kept apart from m_values, so clearing the values alone would leave them behind.
    set.m_values.clear();
    set.clearProxies();
}

// T may be a sequence, a set or the abstract collection itself. The element keeps ownership; the
// value gets only the raw pointer.
template <class T>
Value collectionValue(const Property& p, const std::unique_ptr<T>& sequence) {
    return Value::ofCollection(p, static_cast<AbstractOwnedCollection*>(sequence.get()));
}

/// The value of a single-valued element end: empty, or one element typed Owner.
Value elementValue(const ModelElement& e) {
    const meta::Type type(TestPackage::get().owner);
    // An empty end is a value with count 0 and no storage, still typed Owner, so a reader can tell
    // the type without an element.
    if (!e.getImpl()) return Value(ValueMeta(type, 0), nullptr, nullptr, nullptr, nullptr, nullptr);
    // The value owns a heap copy of the handle. The deleter, cloner and comparator must be those
    // of ModelElement, the type allocated here, even though the value's meta type says Owner.
    return Value(ValueMeta(type, 1), new ModelElement(e), &Value::genericDeleter<ModelElement>,
                 &Value::genericCloner<ModelElement>, &Value::genericComparator<ModelElement>, nullptr);
}

}  // namespace

// The reference is mutable so that a test can clear the log between steps; nothing in these
// elements clears it. The entries are plain addresses that keep nothing alive, so compare them
// only while the elements exist.
std::vector<EndCall>& endCalls() {
    static std::vector<EndCall> calls;
    return calls;
}

// With an owner O holding node N in `refs` and N naming O as referrer, each keeps the other alive.
// Detaching both leaves the handles in `keep`, and an element that nothing else holds dies when
// `keep` goes out of scope.
void detachAll() {
    std::vector<ModelElement> keep;
    // The handles are gathered before anything is detached. Otherwise a detach could destroy an
    // element, whose destructor erases it from live() in the middle of the loop and invalidates
    // the iterator.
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
    if (proxy) setProxyId(std::move(proxy));
    linkedBy = makeSequence<Owner>(this, TestPackage::get().linkedBy);
    // Registration comes last: if building the sequence throws, the destructor does not run, and
    // an earlier entry would be left pointing at freed memory.
    live().insert(this);
}

Node::Impl::~Impl() { live().erase(this); }

// Properties are matched by the identity of their implementation, not by name or index. Whatever
// is not one of Node's own three goes to the base command.
Value Node::Impl::getPropertyValue(const Property& p, const Tag& tag) const {
    const TestPackage& pk = TestPackage::get();
    if (p.getImpl() == pk.referrer.getImpl()) return elementValue(referrer);
    if (p.getImpl() == pk.partOf.getImpl()) return elementValue(partOf);
    if (p.getImpl() == pk.linkedBy.getImpl()) return collectionValue(p, linkedBy);
    return Command::Impl::getPropertyValue(p, tag);
}

void Node::Impl::inverseAdd(const ModelElement& owner, const Property& p) {
    // Logged before anything else, so a call that is about to fail is recorded too.
    endCalls().push_back({EndCall::InverseAdd, this, owner.getImpl(), p.getImpl()});
    if (failNextInverseAdd) {
        // Cleared before the raise, so exactly one call fails and a later attempt goes through.
        // The failure comes before any change, so this node's ends stay as they were.
        failNextInverseAdd = false;
        rz::zero::detail::raise("TestFailure");
    }
    const TestPackage& pk = TestPackage::get();
    if (p.getImpl() == pk.referrer.getImpl() || p.getImpl() == pk.partOf.getImpl()) {
        // Announced before the assignment, while the old value is still in place for listeners.
        // The new owner then replaces the one held; the previous owner is not told from here.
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
        // Only the owner that the end names may clear it. If the end has already been set to owner
        // B, a late removal from owner A must leave B in place. Such a call is logged but
        // announces no modification.
        if (!end.getImpl() || end.getImpl() != owner.getImpl()) return;
        notifyModifying(p.getImpl()->getIndex());
        end.reset();
    } else if (p.getImpl() == pk.linkedBy.getImpl()) {
        _basicRemove(linkedBy.get(), owner);
    } else {
        Command::Impl::inverseRemove(owner, p);
    }
}

// Writes the fields directly, so there is no announcement and no upkeep call to the owners. That
// suits teardown only; a test of change notification has to go through the collections.
void Node::Impl::detach() {
    referrer.reset();
    partOf.reset();
    linkedBy->m_values.clear();
}

Node Node::create(const Model& model, boost::optional<boost::uuids::uuid> uuid) {
    // The transaction is opened before the element is built, and the creation is announced inside
    // it. The commit comes last, so a throw on the way leaves the transaction uncommitted.
    Transaction t = model.getImpl()->beginTransaction();
    Node n{ModelElement(new Impl(model, uuid.value_or(ElementImpl::generateNewUuid()), boost::none))};
    n->notifyCreated();
    t.commit();
    return n;
}

Node Node::proxyFor(const Model& model, const ModelElement& target, bool crossModel,
                    boost::optional<boost::uuids::uuid> uuid) {
    const ModelElement::Impl* t = target.getImpl();
    // The identity is taken from the target's own model, which need not be `model`, where the
    // proxy lives. The target must not be empty, as it is dereferenced here. The second part of
    // the id is filled only for a reference across models.
    ProxyId id(ElementId{t->getModelImpl()->identity(), t->identifier()},
               crossModel ? boost::optional<std::u16string>(u"x") : boost::none);
    return Node{ModelElement(new Impl(model, uuid.value_or(t->getUuid()), std::move(id)))};
}

Node Node::danglingProxy(const Model& model) {
    // The stranger is built but never announced, so its identifier is well formed yet names
    // nothing the model was told about. Its handle goes away on return, and the proxy carries a
    // UUID of its own.
    Node stranger{ModelElement(new Impl(model, ElementImpl::generateNewUuid(), boost::none))};
    ProxyId id(ElementId{model.getImpl()->identity(), stranger->identifier()});
    return Node{ModelElement(new Impl(model, ElementImpl::generateNewUuid(), std::move(id)))};
}

Node Node::proxyOfAProxy(const Model& model) {
    Node inner = danglingProxy(model);
    Transaction t = model.getImpl()->beginTransaction();
    // danglingProxy does not announce what it makes. Announcing the inner proxy makes it an
    // element of the model, so that the outer proxy's identity leads to it and not to nothing.
    inner->notifyCreated();
    t.commit();
    return proxyFor(model, inner);
}

Node Node::proxyOfAnInvalidElement(const Model& model) {
    Node target = create(model);
    // Invalidated only after create has announced and committed it, so the proxy names an identity
    // that the model once knew.
    target->invalidate();
    return proxyFor(model, target);
}

// ---------------------------------------------------------------------------
// Owner.

Owner::Impl::Impl(const Model& model, const boost::uuids::uuid& uuid) : Command::Impl(model, uuid) {
    // Each collection has to be made from the property of the same name, since its uniqueness,
    // index and opposite end come from there. A new Owner property needs a line here, in
    // getPropertyValue and in detach.
    const TestPackage& pk = TestPackage::get();
    items = makeSequence<Node>(this, pk.items);
    list = makeSequence<Node>(this, pk.list);
    children = makeSequence<Node>(this, pk.children);
    refs = makeSequence<Node>(this, pk.refs);
    links = makeSequence<Node>(this, pk.links);
    parts = makeSequence<Node>(this, pk.parts);
    remote = makeSequence<Node>(this, pk.remote);
    // Typed by the base command, so it admits owners as well as nodes.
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
    // The table holds pointers to the unique_ptr members, which cannot be copied. `any` is handled
    // apart because its element type differs, and the sets because their collection type does.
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
    // tags and uniqueTags have no collection member, so a query for them ends up here along with
    // the inherited properties.
    return Command::Impl::getPropertyValue(p, tag);
}

// Drops the owner's side of the cycles without upkeep calls, so the nodes still name this owner
// until they are detached themselves. The sets go through dropAll because they may also hold
// pending proxies.
void Owner::Impl::detach() {
    for (auto* sequence : {&items, &list, &children, &refs, &links, &parts, &remote})
        (*sequence)->m_values.clear();
    any->m_values.clear();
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
    const Property& p = TestPackage::get().composites;
    const meta::Class& type = qorv::vd::command::CompositeCommand::metaClass();
    // The factory takes the owner as a handle and counts nothing on it; this
    // element is still being made, so the handle borrows it without a reference.
    struct Borrowed {
        ModelElement handle;
        // Gives the pointer up without lowering the count, also when the factory throws. An
        // ordinary handle would drop a reference that was never taken and could destroy the
        // element during its own construction.
        ~Borrowed() { handle.release(); }
    } owner{ModelElement::adopt(this)};
    // The factory belongs to the element type, CompositeCommand, and not to Holder; the property
    // tells it which kind of collection to make. The unique_ptr takes over the result.
    composites.reset(type.getImpl()->getCollectionFactory()(owner.handle, p));
    // The factory answers a general collection, and only a reference collection has an opposite
    // end to set.
    if (auto* set = dynamic_cast<rz::zero::ReferenceCollection*>(composites.get()))
        set->setInverseProperty(p.getImpl()->getOpposite());
    live().insert(this);
}

Holder::Impl::~Impl() { live().erase(this); }

Value Holder::Impl::getPropertyValue(const Property& p, const Tag& tag) const {
    // Of Holder's five properties only this one has a collection behind it; the other four go to
    // the base class.
    if (p.getImpl() == TestPackage::get().composites.getImpl()) return collectionValue(p, composites);
    return Command::Impl::getPropertyValue(p, tag);
}

void Holder::Impl::detach() {
    // The cast must name the concrete set that the factory makes for an unordered property. With
    // any other type nothing would be dropped, and the cycles through the composites would remain.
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

// Looks only at the node's side and never checks that the owner's collection holds the node, so a
// test has to check that separately.
bool otherSideHolds(Upkeep upkeep, const Owner& o, const Node& n) {
    switch (upkeep) {
        case Upkeep::None:
            // Without upkeep there is no other side to name the owner, so the answer is false even
            // while the owner holds the node.
            return false;
        case Upkeep::Container:
            return n->getContainer() == o.getImpl();
        case Upkeep::Referrer:
            return n->referrer.getImpl() == o.getImpl();
        case Upkeep::LinkedBy:
            // linkedBy is multi-valued and may name several owners, so one match anywhere is
            // enough.
            for (const Owner& held : n->linkedBy->m_values)
                if (held.getImpl() == o.getImpl()) return true;
            return false;
        case Upkeep::PartOfOnly:
            // Asks about partOf alone; whether the owner is also the container is a question for
            // Upkeep::Container.
            return n->partOf.getImpl() == o.getImpl();
    }
    // Every enumerator returns above, so this is reached only by a value outside the enumeration.
    return false;
}

}  // namespace seqtest
