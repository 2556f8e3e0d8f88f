// The behaviour of each kind of command property, written once: how its field
// is tested for a value, boxed for a reflective read and unboxed for a
// reflective write or a builder, and (for the multi-valued kinds) how its
// collection is made and filled. The generated classes name a kind per property.
#pragma once

#include "commands/detail/BoxedValues.hpp"
#include "commands/detail/CommandClass.hpp"

#include <boost/optional.hpp>
#include <boost/uuid/uuid.hpp>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qorv::vd::command::detail {

using Tag = rz::zero::ModelElement::Impl::ReflectionPrivateTag;

/// A single-valued property held as T and boxed as T: unsigned 64-bit integer,
/// UUID, string, boolean and the value structs.
template <class T>
struct PlainKind {
    using Field = T;
    static constexpr bool multiValued = false;

    static bool has(const Field&) { return true; }
    /// The field as a value of the property's declared type, tested against T:
    /// a property retyped away from its field reads as a refusal, not as a
    /// value whose type misnames its payload.
    static rz::zero::Value box(const Field& field, const rz::zero::meta::Property& p, const Tag&) {
        rz::zero::Value v = boxSingle<T>(p.getImpl()->getType(), field);
        v.template checkCompatible<T>();
        return v;
    }
    static Field unbox(const rz::zero::Value& v) { return v.template getValue<T>(); }
};

using UInt64Kind = PlainKind<std::uint64_t>;
using UuidKind = PlainKind<boost::uuids::uuid>;
using StringKind = PlainKind<std::u16string>;
using BoolKind = PlainKind<bool>;
template <class S>
using StructKind = PlainKind<S>;

/// A 32-bit enumeration, boxed as a 64-bit integer typed as the enumeration.
template <class E>
struct EnumKind {
    using Field = E;
    static constexpr bool multiValued = false;

    static bool has(const Field&) { return true; }
    static rz::zero::Value box(const Field& field, const rz::zero::meta::Property& p, const Tag&) {
        rz::zero::Value v = boxSingle<std::uint64_t>(p.getImpl()->getType(), enumBox(field));
        v.template checkCompatible<E>();
        return v;
    }
    static Field unbox(const rz::zero::Value& v) { return v.template getValue<E>(); }
};

/// An optional property over the single kind K: an engaged field reads as K's
/// value; an empty one as the empty value of the property's type (or
/// InvalidValue where the property requires a value). A single value writes an
/// engaged optional; any other value is read as an optional, so an empty value
/// clears the property.
template <class K>
struct OptionalKind {
    using Field = boost::optional<typename K::Field>;
    static constexpr bool multiValued = false;

    static bool has(const Field& field) { return field.has_value(); }
    static rz::zero::Value box(const Field& field, const rz::zero::meta::Property& p, const Tag& tag) {
        if (field) return K::box(*field, p, tag);
        return empty(p);
    }
    static rz::zero::Value empty(const rz::zero::meta::Property& p) {
        if (p.getImpl()->lowerBound() != 0) rz::zero::reportException(rz0::messages::InvalidValue());
        return rz::zero::Value::emptyOf(p.getImpl()->getType());
    }
    static Field unbox(const rz::zero::Value& v) {
        if (v.getCount() == 1) return Field(K::unbox(v));
        return v.template getValue<Field>();
    }
};

using OptionalUuidKind = OptionalKind<UuidKind>;
template <class E>
using OptionalEnumKind = OptionalKind<EnumKind<E>>;

/// The value of a multi-valued property: its meta data and the live collection.
inline rz::zero::Value collectionValue(const rz::zero::meta::Property& p,
                                       rz::zero::AbstractOwnedCollection* c) {
    return rz::zero::Value::ofCollection(p, c);
}

/// A sequence of UUIDs, owned by the element. A reflective read hands out the
/// sequence itself; a reflective write is not the element's (the sequence
/// changes through its own operations); a builder adds one UUID per value.
struct UuidSequenceKind {
    using Field = std::unique_ptr<UuidSequence>;
    using BuilderField = std::vector<boost::uuids::uuid>;
    static constexpr bool multiValued = true;

    static bool has(const Field& field) { return field && !field->empty(); }
    static rz::zero::Value box(const Field& field, const rz::zero::meta::Property& p, const Tag&) {
        return collectionValue(p, field.get());
    }
    static Field make(rz::zero::ModelElement::Impl* owner, const rz::zero::meta::Property& p) {
        return std::make_unique<UuidSequence>(rz::zero::ModelElement::CollectionPrivateTag{}, owner,
                                              p.getImpl());
    }
    static void add(BuilderField& values, const rz::zero::Value& v) {
        values.push_back(v.getValue<boost::uuids::uuid>());
    }
    /// Fills a new element's sequence from the builder's UUIDs, in order.
    static void fill(UuidSequence& sequence, const BuilderField& values) {
        sequence.m_values.reserve(values.size());
        for (const boost::uuids::uuid& u : values) sequence.push_back(u);
    }
};

/// The composite command's contained commands.
struct CommandSequenceKind {
    using Field = std::unique_ptr<CommandSequence>;
    static constexpr bool multiValued = true;

    static bool has(const Field& field) { return field && !field->empty(); }
    /// The live sequence, its proxies resolved first unless the caller asked for
    /// the entries as they are.
    static rz::zero::Value box(const Field& field, const rz::zero::meta::Property& p, const Tag& tag) {
        if (field && &tag != &Tag::NO_PROXY_RESOLVE && &tag != &Tag::IN_MEMORY_ONLY) field->resolveAll();
        return collectionValue(p, field.get());
    }
    static Field make(rz::zero::ModelElement::Impl* owner, const rz::zero::meta::Property& p) {
        return std::make_unique<CommandSequence>(owner, p.getImpl(), false);
    }
};

}  // namespace qorv::vd::command::detail
