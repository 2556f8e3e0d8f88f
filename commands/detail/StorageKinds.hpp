// The change storage of every command class, written once: how each kind of
// property keeps its old value while a transaction changes it (saved on the
// first announcement, written back on rollback and undo, compared at commit,
// read as an old value), and the element and storage operations over a class's
// list of storage slots. A generated class names one slot per own property and
// forwards its storage operations here; everything else goes to the base command.
#pragma once

#include "commands/detail/ElementFamily.hpp"

#include <cstdint>
#include <memory>
#include <utility>

namespace qorv::vd::command::detail {

using FrameworkStorage = rz::zero::ModelElement::Impl::Storage;
using BaseStorage = diagram::editor::command::Command::Impl::Storage;
using Changes = rz::zero::ModelElement::Impl::Changes;

/// A single value boxed as a field of kind K is, without K's type test: the
/// old value of an optional property passes the optional type's test instead.
template <class K>
struct UncheckedBox;

template <class T>
struct UncheckedBox<PlainKind<T>> {
    static rz::zero::Value of(const T& v, const rz::zero::meta::Type& type) { return boxSingle<T>(type, v); }
};

template <class E>
struct UncheckedBox<EnumKind<E>> {
    static rz::zero::Value of(const E& v, const rz::zero::meta::Type& type) {
        return boxSingle<std::uint64_t>(type, enumBox(v));
    }
};

/// The old value of a single-valued property of kind K: a copy of the field,
/// compared by the kind's equality and boxed as the field is. Slots start at
/// the value every field of the kind starts at.
template <class K>
struct StoredKind {
    using Slot = typename K::Field;

    static void save(Slot& slot, const Slot& field, const rz::zero::meta::Property&) { slot = field; }
    static void restore(Slot& field, const Slot& slot) { field = slot; }
    static bool unchanged(const Slot& slot, const Slot& field) { return slot == field; }
    static rz::zero::Value old(Slot& slot, const rz::zero::meta::Property& p, const Tag& tag) {
        return K::box(slot, p, tag);
    }
};

/// An optional property: an engaged old value is boxed with the optional
/// type's test; an empty one reads as the property's empty value, or
/// InvalidValue where the property requires a value.
template <class K>
struct StoredKind<OptionalKind<K>> : StoredKind<PlainKind<typename OptionalKind<K>::Field>> {
    using Slot = typename OptionalKind<K>::Field;

    static rz::zero::Value old(Slot& slot, const rz::zero::meta::Property& p, const Tag&) {
        const rz::zero::meta::Type& type = p.getImpl()->getType();
        if (slot) {
            rz::zero::Value v = UncheckedBox<K>::of(*slot, type);
            v.template checkCompatible<Slot>();
            return v;
        }
        if (p.getImpl()->lowerBound() != 0) rz::zero::reportException(rz0::messages::InvalidValue());
        return rz::zero::Value::emptyOf(type);
    }
};

/// The old content of an owned sequence: a detached copy (no owner, so that
/// nothing done to it is announced), or null for a sequence that was empty.
/// An old value asked for while the slot is null is an empty copy made on the
/// spot and kept, so that the value handed out stays valid with the storage.
template <class SequenceKind>
struct StoredSequence {
    using Slot = typename SequenceKind::Field;

    static rz::zero::Value old(Slot& slot, const rz::zero::meta::Property& p, const Tag&) {
        if (!slot) slot = SequenceKind::make(nullptr, p);
        return collectionValue(p, slot.get());
    }
};

/// A sequence of UUIDs. Only an old sequence that was empty and is empty again
/// counts as unchanged; a stored old sequence is never compared with the
/// current one, so a sequence changed and changed back stays marked.
template <>
struct StoredKind<UuidSequenceKind> : StoredSequence<UuidSequenceKind> {
    static void save(Slot& slot, const Slot& field, const rz::zero::meta::Property& p) {
        if (!UuidSequenceKind::has(field)) return;
        // Copied before it replaces the earlier copy, so a failed copy keeps it.
        Slot copy = UuidSequenceKind::make(nullptr, p);
        copy->copyValues(*field);
        slot = std::move(copy);
    }
    /// Through the sequence's own operations, which announce the change.
    static void restore(Slot& field, const Slot& slot) {
        if (!field) return;
        field->clear();
        if (slot) field->copyValues(*slot);
    }
    static bool unchanged(const Slot& slot, const Slot& field) {
        return !slot && !UuidSequenceKind::has(field);
    }
};

/// The composite's contained commands, copied without containment upkeep: the
/// commands keep their container, which their own storages restore. A null
/// snapshot restores an empty list. Unchanged only when both are empty, or
/// both hold the same single command (the snapshot's resolved if it is a proxy).
template <>
struct StoredKind<CommandSequenceKind> : StoredSequence<CommandSequenceKind> {
    static void save(Slot& slot, const Slot& field, const rz::zero::meta::Property& p) {
        if (!CommandSequenceKind::has(field)) return;
        Slot snapshot = CommandSequenceKind::make(nullptr, p);
        rz::zero::ModelElement::Impl::_basicCopyValues(snapshot.get(), field.get());
        slot = std::move(snapshot);
    }
    static void restore(Slot& field, const Slot& slot) {
        if (field) rz::zero::ModelElement::Impl::_basicCopyValues(field.get(), slot.get());
    }
    static bool unchanged(const Slot& slot, const Slot& field) {
        if (!slot) return !CommandSequenceKind::has(field);
        if (slot->size() != 1 || !field || field->size() != 1) return false;
        return slot->begin().get().getImpl() == field->m_values.front().getImpl();
    }
};

/// One storage slot: the own property it keeps and the storage's member.
template <class P, auto SlotMember>
struct Slot {
    using Prop = P;
    using Kind = StoredKind<typename P::Kind>;
    static constexpr auto slot = SlotMember;
};

template <class... S>
struct Slots {};

template <class Impl, class Storage, class List>
struct Stored;

/// The storage operations of class Impl with storage type Storage over its
/// slots, in schema order. The framework pairs every element with the storage
/// it made, so the storage and element are taken to be of the class's types.
template <class Impl, class Storage, class... S>
struct Stored<Impl, Storage, Slots<S...>> {
    /// A change record up to the class's highest property index.
    static Changes* createChanges(const Impl& e) {
        const rz::zero::Model& model = e.lentModel();
        return new Changes(e.getUuid(), model, e.getMetaClass(), Impl::PROPERTY_COUNT - 1);
    }

    /// A storage with one changed bit per property of the class.
    static FrameworkStorage* createStorage(const Impl& e) {
        const rz::zero::Model& model = e.lentModel();
        return new Storage(e.getUuid(), model, e.getMetaClass(), Impl::PROPERTY_COUNT);
    }

    /// Saves the property of `index` before it changes; announces nothing.
    static void copyValue(const Impl& e, FrameworkStorage* storage, std::uint64_t index) {
        auto& s = static_cast<Storage&>(*storage);
        const bool own = ((S::Prop::index == index &&
                           (S::Kind::save(s.*S::slot, e.*S::Prop::field, S::Prop::handle()), true)) ||
                          ...);
        if (!own) e.BaseImpl::copyValue(storage, index);
    }

    /// Writes back the old value of every own property marked as changed,
    /// directly into its field (no proxy test, no transaction of a setter),
    /// then lets the base command restore its own. Properties restored before
    /// a failure stay restored.
    static void copyStateFromStorage(Impl& e, FrameworkStorage* storage) {
        if constexpr (sizeof...(S) > 0) {
            const rz::zero::Model model = e.getModel();
            auto& s = static_cast<Storage&>(*storage);
            (
                [&] {
                    if (s.isChanged(S::Prop::index)) S::Kind::restore(e.*S::Prop::field, s.*S::slot);
                }(),
                ...);
        }
        e.BaseImpl::copyStateFromStorage(storage);
    }

    /// Clears the mark of every own property that holds its old value again.
    static void revertUnchanged(Storage& s, rz::zero::ModelElement::Impl* element) {
        const auto& e = static_cast<const Impl&>(*element);
        (
            [&] {
                if (s.isChanged(S::Prop::index) && S::Kind::unchanged(s.*S::slot, e.*S::Prop::field))
                    s.clearChanged(S::Prop::index);
            }(),
            ...);
        s.BaseStorage::revertUnchanged(element);
    }

    /// The old value of an own property marked as changed; any other property
    /// (or an own one not marked) is the base command's to answer.
    static rz::zero::Value getOldValue(const Storage& s, const rz::zero::meta::Property& p, const Tag& tag) {
        rz::zero::Value result;
        // An old sequence may be made on the spot: reading it keeps it.
        auto& slots = const_cast<Storage&>(s);
        const bool own = ((S::Prop::matches(p) && s.isChanged(S::Prop::index) &&
                           (result = S::Kind::old(slots.*S::slot, p, tag), true)) ||
                          ...);
        if (own) return result;
        return s.BaseStorage::getOldValue(p, tag);
    }
};

}  // namespace qorv::vd::command::detail
