// "createIntoCommands" of the composite command's scripting class.
#include "bindings/ScriptClass.hpp"
#include "bindings/ValueConversion.hpp"
#include "commands/CompositeCommand.hpp"
#include "host/xobs/BindingRegistry.hpp"
#include "rz/ki/ElementClasses.hpp"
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
    // A plain command is bound under the base command's class, which the host
    // ships: its host objects must give the binding's reference back too.
    static const bool baseReleases = [] {
        rz::zero::ki::installElementClass(Command::metaClass().getImpl()->getScriptingClassName());
        return true;
    }();
    (void)baseReleases;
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

/// Runs "createIntoCommands" as the host calls a method object: argument 1 is the
/// composite; argument 2 initial values (a structure or object, element 0 used,
/// whose "class" field may name the command class) or a UUID text; argument 3
/// the UUID text after initial values. Without a UUID the command gets a fresh
/// one. Sets the result count to 1 and, when the host passed a result array,
/// binds the new command to a host object in the first result, with one
/// reference for the binding.
///
/// Refused before anything is created, leaving the model and the composite as
/// they were: no arguments or an empty, unbound or invalid composite
/// ("VANTIX:class" "InvalidHandle"); a proxy composite (CannotModifyProxy);
/// initial values that make no builder of a command, a UUID text that is no
/// UUID, a UUID before initial values (InvalidValue).
void invokeCreateIntoCommands(void*, std::int32_t& resultCount, hqArray** results, std::int32_t argumentCount,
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
