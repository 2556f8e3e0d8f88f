// The demo's script story: what a script's statements do with the commands,
// through the host as the scripting language reaches it (the host's script
// driver): constructing commands from initial values, reading and writing every
// kind of property in the host's own values, creating commands inside a
// composite, a transaction rolled back under the script, and every host object
// released at the end.
#include "Demo.hpp"

#include "foundation/i18n.hpp"
#include "host/script/Driver.hpp"
#include "host/script/HostValues.hpp"
#include "host/xobs/BindingRegistry.hpp"
#include "host/xobs/Package.hpp"
#include "qorv/vd/CoreTypes.hpp"
#include "rz/ki/Scripting.hpp"
#include "schema/LoadHooks.hpp"

#include <new>
#include <string>

namespace vdhost {

namespace {

using xobs::script::Driver;
using xobs::script::Value;
namespace mh = qorv::vd::modelHierarchy;

std::string utf8(const std::u16string& s) { return fl::i18n::ustring_to_utf8(s); }

/// A value as a script shows it.
std::string shown(const Value& v) {
    const hqArray* a = v.get();
    // A Value without an array behind it is told apart from an array with no elements, which is
    // shown by its class or count.
    if (!a) return "(none)";
    switch (a->classId()) {
        case hqCharClass:
            return "'" + utf8(v.toText()) + "'";
        case hqUInt64Class:
            return std::to_string(v.toUInt64());
        case hqLogicalClass:
            return v.toBool() ? "true" : "false";
        case hqObjectClass: {
            std::string text = a->className();
            // The element count is checked before the underlying array is read, since an empty
            // object has no first word to show.
            if (a->elementCount() == 0) return text + " (empty)";
            // An object with an underlying array is shown as an enumeration: its first word,
            // narrowed to a signed 32-bit number, goes in parentheses, as in
            // "qorv.vd.core.ConnectionSpec(3)".
            if (const hqArray* values = omGetUnderlyingArray(a))
                return text + "(" + std::to_string(static_cast<std::int32_t>(values->words()[0])) + ")";
            return text + " object";
        }
        default:
            // Arrays of other classes are shown by their size only, not their contents.
            return "[" + std::to_string(a->elementCount()) + " elements]";
    }
}

/// What a refused statement reports.
template <class F>
std::string refusal(F&& f) {
    // Only the framework's message exceptions count as a refusal and are reported by catalog and
    // key. Any other exception passes through and ends the story.
    try {
        f();
    } catch (const foundation::core::except::IMsgIDException& e) {
        return e.GetBaseMsgIDObj().catalog() + " " + e.GetBaseMsgIDObj().key();
    }
    return "accepted";
}

struct Script {
    std::ostream& out;
    void set(const char* var, const Value& object, const char* property, const Value& value) {
        // The property is set before the line is written, so a set that throws leaves no line
        // claiming success. The text shows the value passed in; get shows what the command then
        // holds.
        Driver::set(object, property, value);
        out << var << "." << property << " = " << shown(value) << "\n";
    }
    void get(const char* var, const Value& object, const char* property) {
        out << var << "." << property << " -> " << shown(Driver::get(object, property)) << "\n";
    }
};

/// How the host copies the value structure into the object that holds it.
void copySubsystemParams(void* to, const void* from) {
    ::new (to) mh::SubsystemParams(*static_cast<const mh::SubsystemParams*>(from));
}

// One UUID is in upper case and the other in lower case, so the lines that read them back show
// which spelling the host returns.
const std::u16string kNode = u"5A1C9E40-7B2D-4F3A-9C8E-0D1B2C3D4E5F";
const std::u16string kParent = u"0b7e4a52-93c1-4d8e-a6f0-1c2d3e4f5a6b";

}  // namespace

void showScript(std::ostream& out, const DemoCommands& built) {
    // The host has the framework's scripting classes and the package's, as
    // after the plug-in's load hook; doing it again changes nothing.
    rz::zero::ki::installFrameworkClasses();
    VXInitialize_qorv_vd_command();
    xobs::XOBPackage::initializeAll();
    // The baselines are taken after the classes are registered, so whatever registration keeps
    // alive is not counted as left over by the script.
    const long objects = xobs::XOBInterface::liveObjects();
    const long arrays = hqLiveArrays();
    const std::size_t bindings = xobs::factory::basic::BindingRegistry::size();

    out << "\n-- a script\n";
    Script s{out};
    {
        // Every construct call below gets this value as its first argument, which places the
        // commands in the same model that the C++ transaction further down opens on.
        Value model(rz::zero::ki::announceModel(built.model));
        Value g = Driver::construct(
            "qorv.vd.command.AutoGroup",
            {model, Value::structure({{"numGroups", Value::uint64(3)}, {"parent", Value::text(kParent)}})});
        out << "g = qorv.vd.command.AutoGroup(model, struct('numGroups', 3, 'parent', '" << utf8(kParent)
            << "'))\n";
        s.get("g", g, "numGroups");
        // From here g holds 5, the value the rollback at the end has to bring back.
        s.set("g", g, "numGroups", Value::uint64(5));
        s.get("g", g, "parent");
        s.set("g", g, "parent", Value::text(u""));
        s.get("g", g, "nodes");

        Value r = Driver::construct("qorv.vd.command.ReorderNodes", {model});
        out << "r = qorv.vd.command.ReorderNodes(model)\n";
        s.set("r", r, "target", Value::text(kNode));
        s.get("r", r, "target");
        s.set("r", r, "before", Value::logical(true));
        // The same UUID in braces, to show the text form that is not taken. The outcome is printed
        // after the words, so a set that went through would read "accepted".
        out << "r.target = '{...}' refused: "
            << refusal([&] { Driver::set(r, "target", Value::text(u"{" + kNode + u"}")); }) << "\n";

        Value c = Driver::construct("qorv.vd.command.ChangeConnectionSpec", {model});
        out << "c = qorv.vd.command.ChangeConnectionSpec(model)\n";
        s.set("c", c, "spec", xobs::script::enumeration("qorv.vd.core.ConnectionSpec", 3));
        s.get("c", c, "spec");
        // The plain number 3 stands for the same literal as the enumeration object set above; the
        // attempt shows that the class of the value matters, not just its number.
        out << "c.spec = 3 refused: " << refusal([&] { Driver::set(c, "spec", Value::number(3)); }) << "\n";

        Value e = Driver::construct("qorv.vd.command.CreateEvent", {model});
        out << "e = qorv.vd.command.CreateEvent(model)\n";
        s.set("e", e, "scope", xobs::script::enumeration("qorv.vd.core.EventScope", 2));
        s.get("e", e, "scope");
        s.set("e", e, "scope", Value::empty());
        s.get("e", e, "scope");

        Value n = Driver::construct("qorv.vd.command.RenameGroup",
                                    {model, Value::structure({{"name", Value::text(u"Gr\u00fc\u00dfe")}})});
        // This narrow literal matches the name read back below, which utf8() converts, only when
        // the compiler's execution character set is UTF-8.
        out << "n = qorv.vd.command.RenameGroup(model, struct('name', 'Gr\u00fc\u00dfe'))\n";
        s.get("n", n, "name");

        Value p = Driver::construct("qorv.vd.command.UpdateSubsystemBlock", {model});
        out << "p = qorv.vd.command.UpdateSubsystemBlock(model)\n";
        // The structure is passed with its own copy function, because the object that holds it
        // provides raw storage and the copy has to be constructed there.
        s.set("p", p, "params",
              xobs::script::valueStructure("qorv.vd.modelHierarchy.SubsystemParams",
                                           mh::SubsystemParams{1, 0, 10, u"Sub", u"scripted"},
                                           &copySubsystemParams));
        s.get("p", p, "params");

        Value k = Driver::construct("qorv.vd.command.CompositeCommand", {model});
        out << "k = qorv.vd.command.CompositeCommand(model)\n";
        // The "class" field names the command to create and the other fields are its initial
        // values. The call returns a list, and at(0) throws if it is empty.
        Value a = Driver::call(k, "createIntoCommands",
                               {Value::structure({{"class", Value::text(u"qorv.vd.command.ExpandGroup")},
                                                  {"group", Value::text(kNode)}})})
                      .at(0);
        out << "a = k.createIntoCommands(struct('class', 'qorv.vd.command.ExpandGroup', 'group', '"
            << utf8(kNode) << "')) -> " << shown(a) << "\n";
        s.get("a", a, "group");
        // Without arguments no class is named, so the printed line shows which class the composite
        // creates by itself.
        Value b = Driver::call(k, "createIntoCommands", {}).at(0);
        out << "b = k.createIntoCommands() -> " << shown(b) << "\n";
        s.get("k", k, "commands");

        {
            // Opened from C++ on the model the script's commands live in, so the two sets below
            // fall inside it. The closing brace destroys it without a commit.
            rz::zero::Transaction t = built.model.getImpl()->beginTransaction();
            out << "(a transaction opens)\n";
            s.set("g", g, "numGroups", Value::uint64(9));
            s.set("n", n, "name", Value::text(u"renamed"));
            out << "(the transaction is rolled back)\n";
        }
        // numGroups went from 3 to 5 before the transaction and to 9 inside it, so 5 is the
        // restored value; the name likewise returns to the one given at construction.
        s.get("g", g, "numGroups");
        s.get("n", n, "name");
        // Only prints the statement. The release itself happens at the brace below, where the
        // Values are destroyed in reverse order, the model's last.
        out << "clear all\n";
    }
    // Must stay outside the block, after the last Value is gone. Each figure is the count now
    // minus its baseline, so 0 means that everything the script made was released.
    out << "host objects left " << xobs::XOBInterface::liveObjects() - objects << ", host arrays left "
        << hqLiveArrays() - arrays << ", bindings left "
        << xobs::factory::basic::BindingRegistry::size() - bindings << "\n";
}

}  // namespace vdhost
