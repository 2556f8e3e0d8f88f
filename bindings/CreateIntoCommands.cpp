#include "bindings/CreateIntoCommands.hpp"

#include "bindings/ValueConversion.hpp"
#include "commands/CompositeCommand.hpp"
#include "host/xobs/BindingRegistry.hpp"
#include "rz/ki/Scripting.hpp"
#include "rz/ki/StructFirst.hpp"
#include "schema/errors/Messages.hpp"

#include <boost/optional.hpp>

#include <memory>

namespace qorv::vd::command::ki {

namespace {

using diagram::editor::command::Command;
using Builder = rz::zero::ModelElement::Builder;

[[noreturn]] void refuseHandle() { hqErrMsgId(component_VANTIX::catalog_class::key_InvalidHandle()); }
[[noreturn]] void refuseValue() { rz::zero::reportException(rz0::messages::InvalidValue()); }

/// Initial values: a structure or an object array (class identifier 2 or 18).
bool isInitialValues(const hqArray* a) noexcept { return a && (a->classId() & ~0x10) == hqStructClass; }

/// The builder and UUID that the arguments after the composite give; either may
/// be missing.
struct Request {
    std::unique_ptr<Builder> builder;
    boost::optional<boost::uuids::uuid> uuid;
};

Request readArguments(const rz::zero::Model& model, std::int32_t argumentCount, hqArray* const* arguments) {
    const rz::zero::meta::Class& base = Command::metaClass();
    Request r;
    if (argumentCount <= 1) {
        r.builder = base.getImpl()->instantiateBuilder(model);
        r.uuid = rz::zero::ElementImpl::generateNewUuid();
    } else if (isInitialValues(arguments[1])) {
        r.builder = rz::zero::ki::detail::createBuilderFromStructFirst(arguments[1], 0, model, base);
        r.uuid = argumentCount == 2 ? boost::make_optional(rz::zero::ElementImpl::generateNewUuid())
                                    : rz::zero::ki::detail::extractUuid(arguments[2]);
    } else if (argumentCount == 2) {
        r.builder = base.getImpl()->instantiateBuilder(model);
        r.uuid = rz::zero::ki::detail::extractUuid(arguments[1]);
    } else {
        // A UUID followed by anything: the UUID comes last.
        refuseValue();
    }
    return r;
}

/// The host object of `command`: a new binding takes one reference for itself.
hqArray* announceCommand(const Command& command) {
    const Command::Impl* impl = command.getImpl();
    const xobs::XOBInternedName name =
        rz::zero::ki::internedScriptingClassName(impl ? impl->getMetaClass() : Command::metaClass());
    bool isNew = false;
    hqArray* answer = xobs::factory::basic::BindingRegistry::announce(
        static_cast<const rz::zero::ModelElement::Impl*>(impl), name, isNew);
    if (isNew && impl) impl->addRef();
    return answer;
}

}  // namespace

void createIntoCommands(std::int32_t& resultCount, hqArray** results, std::int32_t argumentCount,
                        hqArray* const* arguments) {
    // The count first: without arguments there is no argument 1 to read.
    if (argumentCount < 1 || !arguments) refuseHandle();
    CompositeCommand composite = resolveSelfFromArray<CompositeCommand>(arguments[0]);
    if (!composite) refuseHandle();
    // Refused on a proxy before anything is made, not after the creation.
    command::detail::CommandSequence& commands = composite->getCommandsMutable();

    Request request;
    {
        rz::zero::Model model = composite->getModel();
        request = readArguments(model, argumentCount, arguments);
    }
    // readArguments gives only builders of the base command or a class derived from it.
    if (!request.builder || !request.uuid) refuseValue();

    rz::zero::ModelElement created = request.builder->create(*request.uuid);
    Command command;
    if (auto* impl = dynamic_cast<Command::Impl*>(created.getImpl())) command = Command(impl);
    created.reset();

    commands.add(command);

    resultCount = 1;
    if (results) results[0] = announceCommand(command);
}

}  // namespace qorv::vd::command::ki
