// What every generated command class is made of: the base command, the
// collections its multi-valued properties own, and the builder template that
// joins the framework builder, the base command's part and the class's values.
#pragma once

#include "collections/sequences/CommandSequence.hpp"
#include "collections/sequences/PrimitiveSequence.hpp"
#include "commands/detail/ClassList.hpp"
#include "diagram/editor/command/Command.hpp"
#include "qorv/vd/CoreTypes.hpp"
#include "rz/Builder.hpp"
#include "rz/Model.hpp"
#include "schema/Export.hpp"
#include "schema/MetaPackageQorvCommands.hpp"
#include "schema/errors/Messages.hpp"

#include <boost/optional.hpp>
#include <boost/uuid/uuid.hpp>

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace qorv::vd::command::detail {

/// The collection of a multi-valued UUID property.
using UuidSequence = rz::zero::PrimitiveSequence<boost::uuids::uuid>;
/// The collection of the composite command's contained commands.
using CommandSequence = rz::zero::ElementSequence<diagram::editor::command::Command>;
using BaseBuilderImpl = diagram::editor::command::Command::Impl::BuilderImpl;

/// A builder's value for property `index`: the stored value when the builder
/// recorded it as set, else the initial value of its type.
template <class T>
T builderValue(const BaseBuilderImpl& base, std::uint64_t index, const T& stored) {
    return base.isSet(index) ? stored : T{};
}

/// Appends a list to a builder's UUIDs, reserving the final length first.
inline void appendAll(std::vector<boost::uuids::uuid>& values,
                      std::initializer_list<boost::uuids::uuid> more) {
    values.reserve(values.size() + more.size());
    values.insert(values.end(), more.begin(), more.end());
}

/// Creates an element of ClassImpl from a builder (the builder's `doCreate`).
/// Inside an orchestration, the element already made for this builder is
/// answered as it is; otherwise the new element is announced and asked to create
/// what it contains (unless `unannounced`). Without an outer orchestration the
/// creation runs in a local one, which it commits.
template <class Handle, class ClassImpl, class Values>
rz::zero::ModelElement createFromBuilder(rz::zero::ModelElement::Builder& builder, Values& values,
                                         bool unannounced, const boost::uuids::uuid& uuid) {
    using Orchestrator = rz::zero::ModelElement::Builder::Orchestrator;
    if (!builder.getModel()) rz::zero::reportException(rz0::messages::CannotCreateWithoutModel());
    auto make = [&]() {
        Handle made(new ClassImpl(values, uuid));
        if (!unannounced) {
            made.getImpl()->notifyCreated();
            made.getImpl()->cascadeCreation(values);
        }
        return made;
    };
    if (Orchestrator* outer = builder.getOrchestrator()) {
        rz::zero::ModelElement existing = outer->getCreatedElement(builder);
        if (existing) return existing;
        return make();
    }
    Orchestrator local(builder);
    Handle made = make();
    local.commit();
    return made;
}

/// The builder of class ClassImpl without its class name: the framework builder
/// and the base command's part (through Command::Impl::BuilderBase), then the
/// class's own values. A value goes to the class's part first, then to the base
/// command's, then to the framework; the part that takes it answers the index,
/// which is recorded as set.
template <class B, class Handle, class ClassImpl>
class ClassBuilderBase : public diagram::editor::command::Command::Impl::BuilderBase<B>,
                         public ClassImpl::BuilderImpl {
    using CommandPart = diagram::editor::command::Command::Impl::BuilderBase<B>;
    using Values = typename ClassImpl::BuilderImpl;

public:
    explicit ClassBuilderBase(const rz::zero::Model& model)
        : CommandPart(model, ClassImpl::PROPERTY_COUNT), Values(static_cast<BaseBuilderImpl&>(*this)) {}
    ClassBuilderBase() : ClassBuilderBase(rz::zero::Model()) {}

    void setOrAdd(const rz::zero::meta::Property& p, const rz::zero::Value& v) override {
        std::int64_t r = Values::doSetOrAdd(p, v);
        if (r == -1) r = BaseBuilderImpl::doSetOrAdd(p, v);
        if (r == -1) return rz::zero::ModelElement::Builder::setOrAdd(p, v);
        this->wasSet().set(static_cast<std::size_t>(r));
    }
    void setOrAdd(const rz::zero::meta::Property& p,
                  std::unique_ptr<rz::zero::ModelElement::Builder>& b) override {
        std::int64_t r = Values::doSetOrAdd(p, b);
        if (r == -1) r = BaseBuilderImpl::doSetOrAdd(p, b);
        if (r == -1) return rz::zero::ModelElement::Builder::setOrAdd(p, b);
        this->wasSet().set(static_cast<std::size_t>(r));
    }

    rz::zero::ModelElement doCreate(bool unannounced, const boost::uuids::uuid& uuid) override {
        return createFromBuilder<Handle, ClassImpl>(*this, static_cast<Values&>(*this), unannounced, uuid);
    }
};

}  // namespace qorv::vd::command::detail
