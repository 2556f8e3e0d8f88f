// A small package of element classes whose reference properties exercise what
// the command package's own properties never do: opposite ends (single- and
// multi-valued), containment, uniqueness and the cross-model flag. An
// Owner holds sequences of Nodes (and one of base commands); a Node holds the
// opposite ends. Both derive from the editor's base command, so a sequence of
// base commands admits them, and a sequence of Nodes refuses an Owner. The
// Owner's unordered properties hold sets of Nodes with the same variants; a
// Holder's unordered property is typed by the command package's composite
// command, so its set comes from the schema's registered factory. Every
// property keeps its old value in the element's change storage, as a generated
// command class's do, so rollback and undo restore it.
#pragma once

#include "collections/sequences/CommandSequence.hpp"
#include "collections/sequences/ElementSequenceImpl.hpp"  // the package's own sequences
#include "collections/sets/UnorderedElementSet.hpp"
#include "diagram/editor/command/Command.hpp"
#include "rz/Model.hpp"
#include "rz/meta/Meta.hpp"

#include <boost/optional.hpp>
#include <boost/uuid/uuid.hpp>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace seqtest {

using diagram::editor::command::Command;
using rz::zero::ElementSequence;
using rz::zero::Model;
using rz::zero::ModelElement;
using rz::zero::ProxyId;
using rz::zero::UnorderedElementSet;
using rz::zero::Value;
using Tag = rz::zero::ModelElement::Impl::ReflectionPrivateTag;
using rz::zero::meta::Class;
using rz::zero::meta::Property;

/// The package "seqtest" with its two classes, registered once per process.
struct TestPackage : rz::zero::meta::AbstractMetaPackage {
    static TestPackage& get();

    Class owner;
    Class node;
    Class holder;
    // Owner's properties, indices from 5 on, all multi-valued and ordered; every
    // one has Node as element type except `any`, whose type is the base command.
    Property items;       // unique
    Property list;        // not unique
    Property children;    // containment
    Property refs;        // unique, opposite end Node.referrer (single-valued)
    Property links;       // not unique, opposite end Node.linkedBy (multi-valued)
    Property parts;       // containment, opposite end Node.partOf (single-valued)
    Property remote;      // unique, cross-model flag set: cross-model proxy identities refused
    Property any;         // base commands, not unique
    Property tags;        // UUID values, not unique
    Property uniqueTags;  // UUID values, unique
    // Owner's unordered properties, all multi-valued and typed Node, each
    // beside the ordered one with the same upkeep (and the same opposite end).
    Property bag;          // plain
    Property bagRefs;      // opposite end Node.referrer (single-valued)
    Property bagLinks;     // opposite end Node.linkedBy (multi-valued)
    Property bagChildren;  // containment
    Property bagParts;     // containment, opposite end Node.partOf (single-valued)
    Property bagRemote;    // cross-model flag set: cross-model proxy identities refused
    // Node's properties: the opposite ends, typed Owner.
    Property referrer;  // optional
    Property linkedBy;  // multi-valued, not unique
    Property partOf;    // optional
    // Holder's properties, typed by classes of the command package: the
    // collection factory's four kinds (ordered or not, unique or not), and the
    // unordered `composites`, whose opposite end is the composite's `commands`.
    Property orderedUnique, orderedPlain, unorderedUnique, unorderedPlain;
    Property composites;

private:
    TestPackage();
};

class Node;
class Owner;

class Node : public Command {
public:
    class Impl;
    Node() noexcept = default;
    explicit Node(const ModelElement& e) noexcept : Command(e) {}
    Impl* getImpl() const noexcept;
    Impl* operator->() const noexcept { return getImpl(); }
    static const Class& metaClass() { return TestPackage::get().node; }

    /// A new node announced to `model`, under a fresh UUID unless one is given.
    static Node create(const Model& model, boost::optional<boost::uuids::uuid> uuid = boost::none);
    /// A proxy, living in `model` and not announced, standing for `target`'s
    /// identity; it carries the target's UUID unless another one is given.
    static Node proxyFor(const Model& model, const ModelElement& target, bool crossModel = false,
                         boost::optional<boost::uuids::uuid> uuid = boost::none);
    /// A proxy for an identity that names no element.
    static Node danglingProxy(const Model& model);
    /// A proxy for an element of `model` that is itself a proxy.
    static Node proxyOfAProxy(const Model& model);
    /// A proxy for an element of `model` that is no longer valid.
    static Node proxyOfAnInvalidElement(const Model& model);
};

class Owner : public Command {
public:
    class Impl;
    Owner() noexcept = default;
    explicit Owner(const ModelElement& e) noexcept : Command(e) {}
    Impl* getImpl() const noexcept;
    Impl* operator->() const noexcept { return getImpl(); }
    static const Class& metaClass() { return TestPackage::get().owner; }

    static Owner create(const Model& model);
};

/// One upkeep call that reached an element's own end.
struct EndCall {
    enum Kind { InverseAdd, InverseRemove } kind;
    const ModelElement::Impl* element;
    const ModelElement::Impl* owner;
    const Property::Impl* property;
    friend bool operator==(const EndCall&, const EndCall&) = default;
};
/// Every inverseAdd and inverseRemove made on a test element, in order.
std::vector<EndCall>& endCalls();

class Node::Impl : public Command::Impl {
public:
    Impl(const Model& model, const boost::uuids::uuid& uuid, boost::optional<ProxyId> proxy);
    ~Impl() override;

    const Class& getMetaClass() const override { return TestPackage::get().node; }
    Value getPropertyValue(const Property& p, const Tag& tag) const override;
    void inverseAdd(const ModelElement& owner, const Property& p) override;
    void inverseRemove(const ModelElement& owner, const Property& p) override;

    /// Old values of the class's properties while a transaction changes them,
    /// kept as a generated command class keeps its own (the base command's
    /// five by the base command's part).
    class Storage;
    Changes* createChanges() const override;
    rz::zero::ModelElement::Impl::Storage* createStorage() const override;
    void copyValue(rz::zero::ModelElement::Impl::Storage* storage, std::uint64_t index) const override;
    void copyStateFromStorage(rz::zero::ModelElement::Impl::Storage* storage) override;

    /// Drops every reference this element holds (test teardown: breaks cycles).
    void detach();

    ModelElement referrer;
    ModelElement partOf;
    std::unique_ptr<ElementSequence<Owner>> linkedBy;
    /// Makes the next inverseAdd raise, to test failures inside a change.
    bool failNextInverseAdd = false;
};

class Owner::Impl : public Command::Impl {
public:
    Impl(const Model& model, const boost::uuids::uuid& uuid);
    ~Impl() override;

    const Class& getMetaClass() const override { return TestPackage::get().owner; }
    Value getPropertyValue(const Property& p, const Tag& tag) const override;

    /// Old values of the class's properties while a transaction changes them,
    /// kept as a generated command class keeps its own (the base command's
    /// five by the base command's part).
    class Storage;
    Changes* createChanges() const override;
    rz::zero::ModelElement::Impl::Storage* createStorage() const override;
    void copyValue(rz::zero::ModelElement::Impl::Storage* storage, std::uint64_t index) const override;
    void copyStateFromStorage(rz::zero::ModelElement::Impl::Storage* storage) override;

    void detach();

    std::unique_ptr<ElementSequence<Node>> items, list, children, refs, links, parts, remote;
    std::unique_ptr<ElementSequence<Command>> any;
    std::unique_ptr<UnorderedElementSet<Node>> bag, bagRefs, bagLinks, bagChildren, bagParts, bagRemote;
};

/// An element whose `composites` set the command package's factory makes.
class Holder : public Command {
public:
    class Impl;
    Holder() noexcept = default;
    explicit Holder(const ModelElement& e) noexcept : Command(e) {}
    Impl* getImpl() const noexcept;
    Impl* operator->() const noexcept { return getImpl(); }
    static const Class& metaClass() { return TestPackage::get().holder; }

    static Holder create(const Model& model);
};

class Holder::Impl : public Command::Impl {
public:
    Impl(const Model& model, const boost::uuids::uuid& uuid);
    ~Impl() override;

    const Class& getMetaClass() const override { return TestPackage::get().holder; }
    Value getPropertyValue(const Property& p, const Tag& tag) const override;

    /// Old values of the class's properties while a transaction changes them,
    /// kept as a generated command class keeps its own (the base command's
    /// five by the base command's part).
    class Storage;
    Changes* createChanges() const override;
    rz::zero::ModelElement::Impl::Storage* createStorage() const override;
    void copyValue(rz::zero::ModelElement::Impl::Storage* storage, std::uint64_t index) const override;
    void copyStateFromStorage(rz::zero::ModelElement::Impl::Storage* storage) override;

    void detach();

    /// From the composite command's registered collection factory, with the opposite end.
    std::unique_ptr<rz::zero::AbstractOwnedCollection> composites;
};

inline Node::Impl* Node::getImpl() const noexcept { return static_cast<Impl*>(m_impl); }
inline Owner::Impl* Owner::getImpl() const noexcept { return static_cast<Impl*>(m_impl); }
inline Holder::Impl* Holder::getImpl() const noexcept { return static_cast<Impl*>(m_impl); }

/// Which other side of a reference an Owner's property keeps in step.
enum class Upkeep { None, Container, Referrer, LinkedBy, PartOfOnly };

/// Whether `n`'s side names `o` as a property with `upkeep` makes it.
bool otherSideHolds(Upkeep upkeep, const Owner& o, const Node& n);

/// Breaks the reference cycles between the live test elements (owner to node
/// through a sequence, node to owner through its opposite end) so that the
/// elements die with their models; leaks beyond those cycles still show.
void detachAll();

}  // namespace seqtest
