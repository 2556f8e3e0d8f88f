// The diagram editor's base command: the element class every command derives
// from, with its five properties (indices 0 to 4), their reflective access,
// change storage, builder part and query terms. A derived command handles its
// own properties and passes every other property or index here.
#pragma once

#include "diagram/editor/command/MetaPackageDiagramRegistry.hpp"
#include "rz/Builder.hpp"
#include "rz/Error.hpp"
#include "rz/Model.hpp"
#include "rz/Query.hpp"

#include <cstdint>
#include <memory>
#include <string>

namespace diagram::editor::command {

/// Counted handle of a command element.
class Command : public rz::zero::ModelElement {
public:
    class Impl;
    class Constrainables;
    class BuilderWrapper;

    Command() noexcept = default;
    /// Takes a new reference on `impl` (when not null).
    explicit Command(Impl* impl) noexcept;
    /// Unchecked view of an element handle as a command.
    explicit Command(const rz::zero::ModelElement& e) noexcept : ModelElement(e) {}

    Impl* getImpl() const noexcept;
    Impl* operator->() const noexcept { return getImpl(); }

    /// The class "diagram.editor.command.Command".
    static const rz::zero::meta::Class& metaClass();
};

/// Implementation base of every command element.
class Command::Impl : public rz::zero::ModelElement::Impl {
public:
    using Tag = rz::zero::ModelElement::Impl::ReflectionPrivateTag;
    class Storage;
    class BuilderImpl;
    template <class B>
    class BuilderBase;

    /// Indices of the base command's properties.
    enum : std::uint64_t { COMMAND_SOURCE = 0, DESCRIPTION = 1, DELTA = 2, MERGEABLE = 3, TIMESTAMP = 4 };
    /// Number of the base command's properties; a subclass's own start here.
    static constexpr std::uint64_t PROPERTY_COUNT = 5;

    CommandSource getCommandSource() const noexcept { return m_commandSource; }
    const std::u16string& getDescription() const noexcept { return m_description; }
    const std::u16string& getDelta() const noexcept { return m_delta; }
    bool getMergeable() const noexcept { return m_mergeable; }
    std::uint64_t getTimestamp() const noexcept { return m_timestamp; }

    void setCommandSource(const CommandSource& v);
    void setDescription(const std::u16string& v);
    void setDelta(const std::u16string& v);
    void setMergeable(bool v);
    void setTimestamp(std::uint64_t v);

    /// Reflection of the five properties. Any other property is not the base
    /// command's and goes to the framework, which refuses it.
    bool hasPropertyValue(const rz::zero::meta::Property& p, const Tag& tag) const override;
    rz::zero::Value getPropertyValue(const rz::zero::meta::Property& p, const Tag& tag) const override;
    void setPropertyValue(const rz::zero::meta::Property& p, const rz::zero::Value& v,
                          const Tag& tag) override;
    /// The handles of indices 0 to 4; any other index is answered by the framework.
    rz::zero::meta::Property getPropertyByIndex(std::uint64_t index) const override;

    /// A change record for indices 0 to 4 and a storage for the five properties;
    /// derived commands make theirs with their own counts.
    Changes* createChanges() const override;
    rz::zero::ModelElement::Impl::Storage* createStorage() const override;
    void copyValue(rz::zero::ModelElement::Impl::Storage* storage, std::uint64_t index) const override;
    void copyStateFromStorage(rz::zero::ModelElement::Impl::Storage* storage) override;

    /// Creates what a built element contains; the base command contains nothing.
    void cascadeCreation(BuilderImpl& builder);

protected:
    Impl(const rz::zero::Model& model, const boost::uuids::uuid& uuid);
    /// The element from a builder's base command part: its model, and the values
    /// of the five properties that were set (the rest at their initial values).
    Impl(BuilderImpl& builder, const boost::uuids::uuid& uuid);
    ~Impl() override;

    /// The setter protocol every typed setter follows: refuse a proxy, skip an
    /// unchanged value, otherwise announce `index` and assign in a transaction.
    template <class T, class U>
    void setField(T& field, const U& value, std::uint64_t index);

private:
    CommandSource m_commandSource = CommandSource::Unknown;
    std::u16string m_description;
    std::u16string m_delta;
    bool m_mergeable = false;
    std::uint64_t m_timestamp = 0;
};

/// Old values of the five properties of one command; derived commands add one
/// slot per own property.
class Command::Impl::Storage : public rz::zero::ModelElement::Impl::Storage {
public:
    Storage(const boost::uuids::uuid& uuid, const rz::zero::Model& model, const rz::zero::meta::Class& cls,
            std::uint64_t propertyCount);
    ~Storage() override;

    /// Clears the changed bit of each base property that holds its old value again.
    void revertUnchanged(rz::zero::ModelElement::Impl* element) override;
    /// The old value of a changed base property; an unchanged base property has
    /// none (NoOldValue); any other property goes to the framework.
    rz::zero::Value getOldValue(const rz::zero::meta::Property& p, const Tag& tag) const override;

private:
    friend class Command::Impl;
    CommandSource m_commandSource = CommandSource::Unknown;
    std::u16string m_description;
    std::u16string m_delta;
    bool m_mergeable = false;
    std::uint64_t m_timestamp = 0;
};

/// The base command's part of every command builder: the values of properties 0
/// to 4. Reads the was-set bits through the framework builder it is built on.
class Command::Impl::BuilderImpl {
public:
    explicit BuilderImpl(rz::zero::ModelElement::Builder& builder) : m_builder(builder) {}
    BuilderImpl(const BuilderImpl&) = delete;
    BuilderImpl& operator=(const BuilderImpl&) = delete;
    virtual ~BuilderImpl();

    rz::zero::ModelElement::Builder& builder() const noexcept { return m_builder; }
    bool isSet(std::uint64_t index) const {
        return index < m_builder.wasSet().size() && m_builder.wasSet().test(index);
    }

    // Typed values: stored without recording them as set.
    void doSetCommandSource(const CommandSource& v) { m_commandSource = v; }
    void doSetDescription(const std::u16string& v) { m_description = v; }
    void doSetDelta(const std::u16string& v) { m_delta = v; }
    void doSetMergeable(bool v) { m_mergeable = v; }
    void doSetTimestamp(std::uint64_t v) { m_timestamp = v; }
    // The stored value when it was recorded as set, else the initial value.
    CommandSource getCommandSource() const {
        return isSet(COMMAND_SOURCE) ? m_commandSource : CommandSource{};
    }
    std::u16string getDescription() const { return isSet(DESCRIPTION) ? m_description : std::u16string(); }
    std::u16string getDelta() const { return isSet(DELTA) ? m_delta : std::u16string(); }
    bool getMergeable() const { return isSet(MERGEABLE) && m_mergeable; }
    std::uint64_t getTimestamp() const { return isSet(TIMESTAMP) ? m_timestamp : 0; }

    /// Takes a value of one of the five properties and answers its index, or -1.
    std::int64_t doSetOrAdd(const rz::zero::meta::Property& p, const rz::zero::Value& v);
    /// The base command takes no nested builder.
    std::int64_t doSetOrAdd(const rz::zero::meta::Property&,
                            std::unique_ptr<rz::zero::ModelElement::Builder>&) {
        return -1;
    }

private:
    rz::zero::ModelElement::Builder& m_builder;
    CommandSource m_commandSource = CommandSource::Unknown;
    std::u16string m_description;
    std::u16string m_delta;
    bool m_mergeable = false;
    std::uint64_t m_timestamp = 0;
};

/// The framework builder and the base command's part, in this order. A command's
/// builder derives from it; `getMetaClass` and `doCreate` are the command's.
template <class B>
class Command::Impl::BuilderBase : public rz::zero::ModelElement::Builder, public Command::Impl::BuilderImpl {
public:
    BuilderBase(const rz::zero::Model& model, std::size_t propertyCount)
        : rz::zero::ModelElement::Builder(model, propertyCount),
          BuilderImpl(static_cast<rz::zero::ModelElement::Builder&>(*this)) {}
    explicit BuilderBase(std::size_t propertyCount) : BuilderBase(rz::zero::Model(), propertyCount) {}

    /// A value the base command's part takes is recorded as set; any other goes
    /// on to the framework builder.
    void setOrAdd(const rz::zero::meta::Property& p, const rz::zero::Value& v) override {
        const std::int64_t r = BuilderImpl::doSetOrAdd(p, v);
        if (r == -1) return rz::zero::ModelElement::Builder::setOrAdd(p, v);
        this->wasSet().set(static_cast<std::size_t>(r));
    }
    void setOrAdd(const rz::zero::meta::Property& p,
                  std::unique_ptr<rz::zero::ModelElement::Builder>& b) override {
        const std::int64_t r = BuilderImpl::doSetOrAdd(p, b);
        if (r == -1) return rz::zero::ModelElement::Builder::setOrAdd(p, b);
        this->wasSet().set(static_cast<std::size_t>(r));
    }
};

/// The base command's query terms for one query.
class Command::Constrainables : public rz::zero::ModelElement::Constrainables {
public:
    template <class T>
    using Term = rz::zero::query::ConstrainableWithAttachment<T, rz::zero::query::InstanceAttachment, false>;

    Constrainables(rz::zero::query::AbstractQuery& q, const rz::zero::meta::Class& cls,
                   rz::zero::query::SearchClassMatchMode mode);

    Term<CommandSource> commandSource;
    Term<std::u16string> description;
    Term<std::u16string> delta;
};

/// A builder handed to an operation that creates a command with it. The caller
/// keeps the builder, which outlives the call.
class Command::BuilderWrapper {
public:
    explicit BuilderWrapper(rz::zero::ModelElement::Builder& builder) noexcept : m_builder(&builder) {}
    rz::zero::ModelElement::Builder& builder() const noexcept { return *m_builder; }

private:
    rz::zero::ModelElement::Builder* m_builder;
};

inline Command::Command(Impl* impl) noexcept : ModelElement(impl) {}
inline Command::Impl* Command::getImpl() const noexcept { return static_cast<Impl*>(m_impl); }

/// Raises CannotModifyProxy for a proxy element.
[[noreturn]] void raiseCannotModifyProxy();

template <class T, class U>
void Command::Impl::setField(T& field, const U& value, std::uint64_t index) {
    if (isProxy()) raiseCannotModifyProxy();
    if (field == value) return;
    rz::zero::Model model = getModel();
    if (!model) rz::zero::detail::raise("CannotCreateWithoutModel");
    rz::zero::Transaction t = model.getImpl()->beginTransaction(false);
    model = rz::zero::Model();
    notifyModifying(index);
    field = value;
    t.commit();
}

}  // namespace diagram::editor::command
