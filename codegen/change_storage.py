"""The change storage of each command class, spelled out from its table row.

Every class has its own storage type X::Impl::Storage with one old-value slot
per own property (the slot has the type of the element's field), and its own
createChanges, createStorage, copyValue and copyStateFromStorage. What they do
is written once, per property kind, in commands/detail/StorageKinds.hpp; the
generated members only forward to it.
"""

STORAGE_BASE = "diagram::editor::command::Command::Impl::Storage"
FRAMEWORK_STORAGE = "rz::zero::ModelElement::Impl::Storage"
TAG = "rz::zero::ModelElement::Impl::ReflectionPrivateTag"


def impl_members(v):
    """The element's storage operations, declared in X::Impl."""
    return """
    /// Old values of the class's properties while a transaction changes them.
    class Storage;
    /// A change record up to the highest property index and a storage of
    /// every property; the base command's five are kept by its own part.
    Changes* createChanges() const override;
    %(fs)s* createStorage() const override;
    void copyValue(%(fs)s* storage, std::uint64_t index) const override;
    void copyStateFromStorage(%(fs)s* storage) override;
""" % {"fs": FRAMEWORK_STORAGE}


def storage_class(v):
    n = v.name
    out = ["""/// The old values of the own properties of one %(dotted)s element in one
/// transaction, one slot per property; the base command's part keeps the rest.
class QORV_VD_COMMAND_API %(n)s::Impl::Storage : public %(base)s {
public:
    Storage(const boost::uuids::uuid& uuid, const rz::zero::Model& model, const rz::zero::meta::Class& cls,
            std::uint64_t propertyCount);
    ~Storage() override;

    /// Clears the mark of each property that holds its old value again.
    void revertUnchanged(rz::zero::ModelElement::Impl* element) override;
    /// The old value of a property marked as changed.
    rz::zero::Value getOldValue(const rz::zero::meta::Property& p, const %(tag)s& tag) const override;
""" % {"n": n, "dotted": v.cls.dotted, "base": STORAGE_BASE, "tag": TAG}]
    if v.props:
        out.append("\nprivate:\n    friend struct %s::Impl::Traits;\n" % n)
        for p in v.props:
            out.append("    %s m_%s{};\n" % (p.field, p.name))
    out.append("};\n\n")
    return "".join(out)


def traits(v):
    """The class's slots, as a member of X::Impl::Traits."""
    slots = ", ".join("detail::Slot<%s, &Storage::m_%s>" % (p.name, p.name) for p in v.props)
    return "    using Stored = detail::Stored<Impl, Storage, detail::Slots<%s>>;\n" % slots


def definitions(v):
    return """%(n)s::Impl::Storage::Storage(const boost::uuids::uuid& uuid, const rz::zero::Model& model,
                               const rz::zero::meta::Class& cls, std::uint64_t propertyCount)
    : %(base)s(uuid, model, cls, propertyCount) {}

%(n)s::Impl::Storage::~Storage() = default;

void %(n)s::Impl::Storage::revertUnchanged(rz::zero::ModelElement::Impl* element) {
    Traits::Stored::revertUnchanged(*this, element);
}

rz::zero::Value %(n)s::Impl::Storage::getOldValue(const rz::zero::meta::Property& p, const %(tag)s& tag) const {
    return Traits::Stored::getOldValue(*this, p, tag);
}

rz::zero::ModelElement::Impl::Changes* %(n)s::Impl::createChanges() const { return Traits::Stored::createChanges(*this); }

%(fs)s* %(n)s::Impl::createStorage() const { return Traits::Stored::createStorage(*this); }

void %(n)s::Impl::copyValue(%(fs)s* storage, std::uint64_t index) const {
    Traits::Stored::copyValue(*this, storage, index);
}

void %(n)s::Impl::copyStateFromStorage(%(fs)s* storage) { Traits::Stored::copyStateFromStorage(*this, storage); }

""" % {"n": v.name, "base": STORAGE_BASE, "fs": FRAMEWORK_STORAGE, "tag": TAG}
