/*
 * Moves the five base values between typed fields, boxed values, change storages and builders. A
 * property handle is first turned into an index by identity with the registry's handles, and a
 * miss is passed to the framework base class or reported as -1. Elements, storages and builders
 * then share one boxing and one unboxing switch through a record of references. A reflective write
 * on an element ends in the typed setter, with its checks and transaction, while a builder write
 * goes straight into the builder's fields. Storages keep old values, and their changed bits decide
 * which of those count.
 */
#include "diagram/editor/command/Command.hpp"

#include "rz/Error.hpp"

namespace diagram::editor::command {

using rz::zero::Value;
using rz::zero::ValueMeta;
using rz::zero::meta::Property;
using rz::zero::meta::Type;

namespace {

MetaPackageDiagramRegistry& registry() { return *MetaPackageDiagramRegistry::getInstance(); }

/// The base property `p` is, as an index 0 to 4, or -1.
std::int64_t baseIndexOf(const Property& p) {
    // An empty handle is turned away first, since two null implementations would compare equal.
    if (!p.getImpl()) return -1;
    MetaPackageDiagramRegistry& r = registry();
    const Property* handles[] = {&r.m_Command_commandSource, &r.m_Command_description, &r.m_Command_delta,
                                 &r.m_Command_mergeable, &r.m_Command_timestamp};
    // Identity decides, not the name: a property called "delta" on another class does not match
    // here.
    for (std::int64_t i = 0; i < 5; ++i)
        if (handles[i]->getImpl() == p.getImpl()) return i;
    return -1;
}

// There is no range check, so `index` must be 0 to 4. Callers either test against PROPERTY_COUNT
// or pass a non-negative result of baseIndexOf. The array order must match the index enumeration
// in Command::Impl.
const Property& baseProperty(std::uint64_t index) {
    MetaPackageDiagramRegistry& r = registry();
    const Property* handles[] = {&r.m_Command_commandSource, &r.m_Command_description, &r.m_Command_delta,
                                 &r.m_Command_mergeable, &r.m_Command_timestamp};
    return *handles[index];
}

// An empty type handle gives an empty name, so the error message can be built for a value without
// a type.
std::u16string typeName(const Type& t) {
    return t.getImpl() ? t.getImpl()->getQualifiedName() : std::u16string();
}

/// The type test of the base command's values: one value of the property's
/// declared type; an integer property also takes an enumeration value, which is
/// boxed as an integer.
void checkType(const Value& v, const Property& p, bool integer) {
    const Type& expected = p.getImpl()->getType();
    // The count must be exactly 1, so an empty value or a list is refused even when its type
    // matches. The enumeration exception applies only when the caller passes `integer`.
    if (v.getCount() == 1 &&
        (v.getType() == expected || (integer && rz::zero::internal::isEnumType(v.getType()))))
        return;
    rz::zero::detail::raise("CannotCastIncompatibleTypes", {typeName(v.getType())});
}

// The payload pointer is untyped, so the cast holds only after checkType has passed and when T is
// the type that boxAs stored for that property. A value without a payload yields `fallback`.
template <class T>
T payloadOr(const Value& v, T fallback) {
    return v.hasPayload() ? *static_cast<const T*>(v.getPayload()) : fallback;
}

// The value receives its own heap copy, so later changes to the source field do not reach it. The
// deleter, cloner, comparator and hasher must be instantiated for the same T as the allocated
// object, because the value sees only an untyped pointer.
template <class T>
Value boxAs(const Property& p, T v) {
    return Value(ValueMeta(p.getImpl()->getType(), 1), new T(std::move(v)), &Value::genericDeleter<T>,
                 &Value::genericCloner<T>, &Value::genericComparator<T>, &Value::genericHasher<T>);
}

/// The five values as one record, so that elements, storages and builders read
/// and write them the same way.
struct Fields {
    // Callers fill this record by position. `description` and `delta` have the same type, so
    // swapping them would still compile and exchange the two texts. The references must not
    // outlive the object they point into.
    CommandSource& commandSource;
    std::u16string& description;
    std::u16string& delta;
    bool& mergeable;
    std::uint64_t& timestamp;
};

/// Boxes base property `index` from `f`. An enumeration travels as a 64-bit
/// integer, widened with its sign.
Value boxField(const Fields& f, std::uint64_t index) {
    const Property& p = baseProperty(index);
    switch (index) {
        case Command::Impl::COMMAND_SOURCE:
            // Replay travels as 3. A negative number such as -1 becomes 64 one-bits, and
            // unboxField gets -1 back by keeping the low 32 bits.
            return boxAs<std::uint64_t>(
                p, static_cast<std::uint64_t>(static_cast<std::int64_t>(f.commandSource)));
        case Command::Impl::DESCRIPTION:
            return boxAs(p, f.description);
        case Command::Impl::DELTA:
            return boxAs(p, f.delta);
        case Command::Impl::MERGEABLE:
            return boxAs(p, f.mergeable);
        // Stands for TIMESTAMP, as callers pass only 0 to 4. A further base property needs its own
        // case here, in unboxField, in setPropertyValue and in copyValue.
        default:
            return boxAs(p, f.timestamp);
    }
}

/// Unboxes a value for base property `index` after its type test.
void unboxField(const Value& v, std::uint64_t index, const Fields& f) {
    // Each case tests the type before it assigns, so a refused value leaves every field of `f` as
    // it was.
    const Property& p = baseProperty(index);
    switch (index) {
        case Command::Impl::COMMAND_SOURCE:
            checkType(v, p, false);
            f.commandSource =
                static_cast<CommandSource>(static_cast<std::int32_t>(payloadOr<std::uint64_t>(v, 0)));
            return;
        case Command::Impl::DESCRIPTION:
            checkType(v, p, false);
            f.description = payloadOr<std::u16string>(v, {});
            return;
        case Command::Impl::DELTA:
            checkType(v, p, false);
            f.delta = payloadOr<std::u16string>(v, {});
            return;
        case Command::Impl::MERGEABLE:
            checkType(v, p, false);
            f.mergeable = payloadOr<bool>(v, false);
            return;
        default:
            // Only the timestamp lets an enumeration value through. Its payload is then read as a
            // 64-bit integer, the form boxField gives enumerations, so a boxed User arrives as 1.
            checkType(v, p, true);
            f.timestamp = payloadOr<std::uint64_t>(v, 0);
            return;
    }
}

}  // namespace

const rz::zero::meta::Class& Command::metaClass() {
    return MetaPackageDiagramRegistry::getInstance()->m_Command;
}

void raiseCannotModifyProxy() { rz::zero::detail::raise("CannotModifyProxy"); }

// ---------------------------------------------------------------------------
// Element.

Command::Impl::Impl(const rz::zero::Model& model, const boost::uuids::uuid& uuid)
    : rz::zero::ModelElement::Impl(model, uuid) {}

// The getters answer a stored value only if its was-set bit is on, so a value put in by a doSet
// call alone ends up as the initial one. The fields are initialised directly, without a
// transaction or a modifying notice.
Command::Impl::Impl(BuilderImpl& builder, const boost::uuids::uuid& uuid)
    : rz::zero::ModelElement::Impl(builder.builder().getModel(), uuid),
      m_commandSource(builder.getCommandSource()),
      m_description(builder.getDescription()),
      m_delta(builder.getDelta()),
      m_mergeable(builder.getMergeable()),
      m_timestamp(builder.getTimestamp()) {}

Command::Impl::~Impl() = default;

// In setField the proxy test comes before the comparison, so a proxy refuses even an equal value.
// An equal value opens no transaction, and the modifying notice goes out while the field still
// holds its old value.
void Command::Impl::setCommandSource(const CommandSource& v) { setField(m_commandSource, v, COMMAND_SOURCE); }
void Command::Impl::setDescription(const std::u16string& v) { setField(m_description, v, DESCRIPTION); }
void Command::Impl::setDelta(const std::u16string& v) { setField(m_delta, v, DELTA); }
void Command::Impl::setMergeable(bool v) { setField(m_mergeable, v, MERGEABLE); }
void Command::Impl::setTimestamp(std::uint64_t v) { setField(m_timestamp, v, TIMESTAMP); }

bool Command::Impl::hasPropertyValue(const Property& p, const Tag& tag) const {
    if (baseIndexOf(p) >= 0) return true;
    return rz::zero::ModelElement::Impl::hasPropertyValue(p, tag);
}

Value Command::Impl::getPropertyValue(const Property& p, const Tag& tag) const {
    const std::int64_t index = baseIndexOf(p);
    if (index < 0) return rz::zero::ModelElement::Impl::getPropertyValue(p, tag);
    // The record needs mutable references, but boxField only reads through them, so the element
    // stays unchanged.
    auto* self = const_cast<Impl*>(this);
    return boxField(
        {self->m_commandSource, self->m_description, self->m_delta, self->m_mergeable, self->m_timestamp},
        static_cast<std::uint64_t>(index));
}

void Command::Impl::setPropertyValue(const Property& p, const Value& v, const Tag& tag) {
    const std::int64_t index = baseIndexOf(p);
    if (index < 0) return rz::zero::ModelElement::Impl::setPropertyValue(p, v, tag);
    // Unbox into locals first: a refused value changes nothing and opens nothing.
    CommandSource source = m_commandSource;
    std::u16string description = m_description, delta = m_delta;
    bool mergeable = m_mergeable;
    std::uint64_t timestamp = m_timestamp;
    // The type test runs before any setter, so a value of the wrong type raises the cast error
    // even on a proxy.
    unboxField(v, static_cast<std::uint64_t>(index), {source, description, delta, mergeable, timestamp});
    switch (index) {
        case COMMAND_SOURCE:
            return setCommandSource(source);
        case DESCRIPTION:
            return setDescription(description);
        case DELTA:
            return setDelta(delta);
        case MERGEABLE:
            return setMergeable(mergeable);
        default:
            return setTimestamp(timestamp);
    }
}

rz::zero::meta::Property Command::Impl::getPropertyByIndex(std::uint64_t index) const {
    // Index 4 is the last one answered here; 5 and above go to the framework.
    if (index < PROPERTY_COUNT) return baseProperty(index);
    return rz::zero::ModelElement::Impl::getPropertyByIndex(index);
}

rz::zero::ModelElement::Impl::Changes* Command::Impl::createChanges() const {
    // This takes the highest index, 5 - 1 = 4, whereas createStorage passes the count, 5.
    return new Changes(getUuid(), getModel(), getMetaClass(), PROPERTY_COUNT - 1);
}

rz::zero::ModelElement::Impl::Storage* Command::Impl::createStorage() const {
    return new Storage(getUuid(), getModel(), getMetaClass(), PROPERTY_COUNT);
}

void Command::Impl::copyValue(rz::zero::ModelElement::Impl::Storage* storage, std::uint64_t index) const {
    if (index >= PROPERTY_COUNT) return rz::zero::ModelElement::Impl::copyValue(storage, index);
    // The cast is unchecked: `storage` must be a command storage, as createStorage makes, or one
    // derived from it.
    auto* s = static_cast<Storage*>(storage);
    switch (index) {
        case COMMAND_SOURCE:
            s->m_commandSource = m_commandSource;
            return;
        case DESCRIPTION:
            s->m_description = m_description;
            return;
        case DELTA:
            s->m_delta = m_delta;
            return;
        case MERGEABLE:
            s->m_mergeable = m_mergeable;
            return;
        default:
            s->m_timestamp = m_timestamp;
            return;
    }
}

void Command::Impl::copyStateFromStorage(rz::zero::ModelElement::Impl::Storage* storage) {
    auto* s = static_cast<Storage*>(storage);
    // Only changed fields are copied back. If just the delta was saved, the storage's timestamp is
    // still its initial 0 and would wipe the element's real one. The assignments bypass the
    // setters, so they send no modifying notice.
    if (s->isChanged(COMMAND_SOURCE)) m_commandSource = s->m_commandSource;
    if (s->isChanged(DESCRIPTION)) m_description = s->m_description;
    if (s->isChanged(DELTA)) m_delta = s->m_delta;
    if (s->isChanged(MERGEABLE)) m_mergeable = s->m_mergeable;
    if (s->isChanged(TIMESTAMP)) m_timestamp = s->m_timestamp;
    rz::zero::ModelElement::Impl::copyStateFromStorage(storage);
}

void Command::Impl::cascadeCreation(BuilderImpl&) {}

// ---------------------------------------------------------------------------
// Storage.

Command::Impl::Storage::Storage(const boost::uuids::uuid& uuid, const rz::zero::Model& model,
                                const rz::zero::meta::Class& cls, std::uint64_t propertyCount)
    : rz::zero::ModelElement::Impl::Storage(uuid, model, cls, propertyCount) {}

Command::Impl::Storage::~Storage() = default;

void Command::Impl::Storage::revertUnchanged(rz::zero::ModelElement::Impl* element) {
    auto* e = static_cast<Command::Impl*>(element);
    // If `mergeable` went from false to true and back, the saved false equals the current value
    // and bit 3 is cleared. copyStateFromStorage then skips it and getOldValue raises NoOldValue.
    if (isChanged(COMMAND_SOURCE) && m_commandSource == e->m_commandSource) clearChanged(COMMAND_SOURCE);
    if (isChanged(DESCRIPTION) && m_description == e->m_description) clearChanged(DESCRIPTION);
    if (isChanged(DELTA) && m_delta == e->m_delta) clearChanged(DELTA);
    if (isChanged(MERGEABLE) && m_mergeable == e->m_mergeable) clearChanged(MERGEABLE);
    if (isChanged(TIMESTAMP) && m_timestamp == e->m_timestamp) clearChanged(TIMESTAMP);
    rz::zero::ModelElement::Impl::Storage::revertUnchanged(element);
}

Value Command::Impl::Storage::getOldValue(const Property& p, const Tag& tag) const {
    const std::int64_t index = baseIndexOf(p);
    if (index < 0) return rz::zero::ModelElement::Impl::Storage::getOldValue(p, tag);
    // The bit has to decide, because a stored 0 or empty text could be a real old value or a field
    // that was never filled.
    if (!isChanged(static_cast<std::uint64_t>(index)))
        rz::zero::detail::raise("NoOldValue", {p.getImpl()->getName()});
    auto* self = const_cast<Storage*>(this);
    return boxField(
        {self->m_commandSource, self->m_description, self->m_delta, self->m_mergeable, self->m_timestamp},
        static_cast<std::uint64_t>(index));
}

// ---------------------------------------------------------------------------
// Builder part.

Command::Impl::BuilderImpl::~BuilderImpl() = default;

std::int64_t Command::Impl::BuilderImpl::doSetOrAdd(const Property& p, const Value& v) {
    const std::int64_t index = baseIndexOf(p);
    if (index < 0) return -1;
    // A refused value throws before the index is returned, so BuilderBase::setOrAdd does not mark
    // the property as set.
    unboxField(v, static_cast<std::uint64_t>(index),
               {m_commandSource, m_description, m_delta, m_mergeable, m_timestamp});
    return index;
}

// ---------------------------------------------------------------------------
// Query terms.

Command::Constrainables::Constrainables(rz::zero::query::AbstractQuery& q, const rz::zero::meta::Class& cls,
                                        rz::zero::query::SearchClassMatchMode mode)
    : rz::zero::ModelElement::Constrainables(q, cls, mode),
      commandSource(rz::zero::query::InstanceAttachment(*this), registry().m_Command_commandSource),
      description(rz::zero::query::InstanceAttachment(*this), registry().m_Command_description),
      delta(rz::zero::query::InstanceAttachment(*this), registry().m_Command_delta) {}

}  // namespace diagram::editor::command
