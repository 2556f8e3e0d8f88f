#include "ScriptInputs.hpp"

#include "bindings/Accessors.gen.hpp"
#include "bindings/ScriptClass.hpp"
#include "bindings/ValueConversion.hpp"
#include "commands/Commands.hpp"
#include "host/hq.hpp"
#include "host/script/Driver.hpp"
#include "host/script/HostValues.hpp"
#include "host/xobs/Package.hpp"
#include "rz/Model.hpp"
#include "rz/UuidText.hpp"
#include "rz/ki/Scripting.hpp"
#include "rz/ki/StructFirst.hpp"
#include "schema/LoadHooks.hpp"
#include "schema/MetaPackageQorvCommands.hpp"
#include "schema/SchemaTable.hpp"
#include "support/Raised.hpp"

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iterator>
#include <map>
#include <string_view>
#include <type_traits>
#include <vector>

namespace scriptfuzz {

namespace {

namespace ki = qorv::vd::command::ki;
namespace vc = qorv::vd::command;
namespace core = qorv::vd::core;
namespace mh = qorv::vd::modelHierarchy;
using xobs::script::Value;

[[noreturn]] void fail(const std::string& what) {
    std::fprintf(stderr, "script input: %s\n", what.c_str());
    std::abort();
}

/// Reads the input; past its end every read answers 0.
class Reader {
public:
    Reader(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}
    std::uint8_t byte() { return m_at < m_size ? m_data[m_at++] : 0; }
    std::uint32_t word() { return byte() | byte() << 8 | byte() << 16 | std::uint32_t(byte()) << 24; }
    bool done() const { return m_at >= m_size; }

private:
    const std::uint8_t* m_data;
    std::size_t m_size;
    std::size_t m_at = 0;
};

/// Units that edits put into a UUID's text: digits, hyphens, blanks, braces, a
/// NUL, a unit beyond Latin-1 and a fullwidth digit.
constexpr char16_t kEditUnits[] = {u'0', u'a', u'F', u'-', u'{', u' ', u'}', u'\0', u'\xff', u'\uff11', u'x'};

/// A text near a UUID's: a valid text, then a few edits (a unit replaced,
/// inserted or removed, case flipped), or units straight from the input.
std::u16string uuidLikeText(Reader& in) {
    std::u16string text = u"1b4e28ba-2fa1-41d2-883f-0016d3cca427";
    if (in.byte() % 5 == 0) {
        text.clear();
        for (int n = in.byte() % 40; n > 0; --n)
            text += static_cast<char16_t>(in.byte() | (in.byte() % 4 == 0 ? in.byte() << 8 : 0));
        return text;
    }
    for (int edits = in.byte() % 3; edits > 0; --edits) {
        const std::size_t at = in.byte() % (text.size() + 1);
        const char16_t unit = static_cast<char16_t>(
            in.byte() % 3 == 0 ? in.word() : kEditUnits[in.byte() % std::size(kEditUnits)]);
        switch (in.byte() % 4) {
            case 0:
                if (at < text.size()) text[at] = unit;
                break;
            case 1:
                text.insert(text.begin() + static_cast<std::ptrdiff_t>(at), unit);
                break;
            case 2:
                if (at < text.size()) text.erase(at, 1);
                break;
            default:
                for (char16_t& c : text)
                    if (c >= u'a' && c <= u'f') c = static_cast<char16_t>(c - 32);
        }
    }
    return text;
}

/// The names a script's initial values may use: every property name of the
/// package, the class field, and names no class has.
std::string fieldName(Reader& in) {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> v{"class",     "description", "delta", "commandSource",
                                   "mergeable", "timestamp",   "bogus"};
        ki::AllScriptProperties::forEach([&v](auto p) { v.emplace_back(decltype(p)::type::name); });
        return v;
    }();
    return names[in.byte() % names.size()];
}

/// A scripting property name of the class of that dotted name; any field name
/// for a class without scripting properties.
std::string propertyOf(const std::u16string& dotted, Reader& in) {
    static const std::map<std::u16string, std::vector<std::string>> byClass = [] {
        std::map<std::u16string, std::vector<std::string>> m;
        ki::AllScriptProperties::forEach([&m](auto p) {
            using P = typename decltype(p)::type;
            const std::string name = P::Class::metaClass().getImpl()->getScriptingClassName();
            m[std::u16string(name.begin(), name.end())].emplace_back(P::name);
        });
        return m;
    }();
    const auto it = byClass.find(dotted);
    if (it == byClass.end()) return fieldName(in);
    return it->second[in.byte() % it->second.size()];
}

/// A class name for the class field: every class of the package, the base
/// command, a framework class and a name nobody registered.
std::u16string className(Reader& in) {
    static const std::vector<std::u16string> names = [] {
        std::vector<std::u16string> v{u"diagram.editor.command.Command", u"rz.zero.Model", u"no.such.Class"};
        for (const auto rows : {schema::kCommandClasses, schema::kTestClasses})
            for (const schema::ClassRow& row : rows) {
                const std::string dotted(row.dottedName);
                v.emplace_back(dotted.begin(), dotted.end());
            }
        return v;
    }();
    return names[in.byte() % names.size()];
}

/// Whether the enumeration class of that name has a literal of value `v`.
bool namesLiteral(std::string_view className, std::int64_t v) {
    for (const xobs::EnumerationLiteral& l : xobs::enumerationLiterals(className))
        if (l.value == v) return true;
    return false;
}

/// An enumeration value as a script writes it. The host makes one only over a
/// literal's value and refuses any other with nothing left behind; then the
/// value comes as an enumeration object over its low 32 bits, as the getter of
/// an element that a C++ setter gave that value hands it to a script.
Value enumerationValue(Reader& in) {
    const char* name = in.byte() & 1 ? "qorv.vd.core.EventScope" : "qorv.vd.core.ConnectionSpec";
    std::int64_t v = static_cast<std::int32_t>(in.byte() % 6) - 1;
    if (in.byte() % 4 == 0) v += std::int64_t{1} << 32;
    const long arrays = hqLiveArrays();
    const long objects = xobs::XOBInterface::liveObjects();
    Value made;
    const vdtest::Raised r = vdtest::raisedBy([&] { made = xobs::script::enumeration(name, v); });
    if (namesLiteral(name, v) != !r)
        fail("enumeration value " + std::to_string(v) + " taken or refused wrongly");
    if (!r) return made;
    if (r.key != "InvalidEnumerationValue") fail("enumeration value refused with " + r.key);
    if (hqLiveArrays() != arrays || xobs::XOBInterface::liveObjects() != objects)
        fail("a refused enumeration value left host arrays or objects behind");
    Value values(hqCreateNumericMatrix(1, 1, hqInt32Class, 0));
    values.get()->words()[0] = static_cast<std::uint32_t>(v);
    return Value(
        omCreateBuiltinBasedArrayFromUnderlyingArray(xobs::internal::makeInterned(name), values.get()));
}

Value hostValue(Reader& in, int depth);

/// Initial values as a script writes them: a structure whose fields name
/// properties, often with the class field first.
Value initialValues(Reader& in, int depth) {
    std::vector<std::pair<std::string, Value>> fields;
    // Scripts name the class first more often than not; a random field
    // name alone would hardly ever make a command of a chosen class.
    std::u16string named;
    if (in.byte() % 2) {
        named = className(in);
        fields.emplace_back("class", Value::text(named));
    }
    for (int n = in.byte() % 4; n > 0; --n) {
        // Mostly the named class's own properties, which a random name
        // from the whole package would hardly ever hit.
        std::string name = !named.empty() && in.byte() % 2 ? propertyOf(named, in) : fieldName(in);
        fields.emplace_back(
            name, name == "class" && in.byte() % 4 ? Value::text(className(in)) : hostValue(in, depth - 1));
    }
    return Value::structure(std::move(fields));
}

/// A host value of any kind a script can hold.
Value hostValue(Reader& in, int depth) {
    switch (in.byte() % (depth > 0 ? 11 : 10)) {
        case 0:
            return Value::empty();
        case 1:
            return Value::text(uuidLikeText(in));
        case 2:
            // Small numbers, near the values of enumeration literals, as often as any.
            return Value::int32(in.byte() % 2 ? static_cast<std::int32_t>(in.byte() % 8) - 2
                                              : static_cast<std::int32_t>(in.word()));
        case 3:
            return Value::number(static_cast<double>(static_cast<std::int32_t>(in.word())) / 4);
        case 4:
            // Now and then a number past 32 bits whose low 32 bits are small.
            return Value::uint64(in.byte() % 2 ? (std::uint64_t{1} << 32) + in.byte() % 4
                                               : in.word() | std::uint64_t{in.word()} << 32);
        case 5:
            return Value::logical(in.byte() & 1);
        case 6:
            return enumerationValue(in);
        case 7:
            return Value::text(className(in));
        case 8:
            return xobs::script::valueStructure(
                "qorv.vd.modelHierarchy.ModelBlockParams",
                mh::ModelBlockParams{in.byte(), static_cast<std::int32_t>(in.word())},
                &xobs::factory::Marshaler<xobs::factory::DataTypePolicy>::copier<mh::ModelBlockParams>);
        case 9:
            return xobs::script::valueStructure(
                "qorv.vd.modelHierarchy.SubsystemParams",
                mh::SubsystemParams{in.byte(), in.byte(), 0, uuidLikeText(in), u""},
                &xobs::factory::Marshaler<xobs::factory::DataTypePolicy>::copier<mh::SubsystemParams>);
        default:
            return initialValues(in, depth);
    }
}

/// What a script may be told about a refused input.
bool isExpectedRefusal(const std::string& key) {
    static const std::vector<std::string> keys = {
        "InvalidValue",           "InvalidStringValue",          "InvalidHandle",
        "CannotModifyProxy",      "CannotCastIncompatibleTypes", "NoSuchProperty",
        "InvalidEnumerationValue"};
    for (const std::string& k : keys)
        if (key == k) return true;
    return false;
}

template <class F>
void expectCleanOutcome(const char* what, F&& f) {
    try {
        const vdtest::Raised r = vdtest::raisedBy(std::forward<F>(f));
        if (r && !isExpectedRefusal(r.key))
            fail(std::string(what) + " refused with " + r.catalog + " " + r.key);
    } catch (const std::exception& e) {
        fail(std::string(what) + " threw " + e.what());
    }
}

/// Every value type the adapters convert, read from one host value.
void convertEveryType(const Value& v) {
    const xobs::HostValue hv = xobs::toHostValue(v.get());
    expectCleanOutcome("string", [&] { ki::ValueConversion<std::u16string>::fromHost(hv); });
    expectCleanOutcome("enumeration", [&] { ki::ValueConversion<core::ConnectionSpec>::fromHost(hv); });
    expectCleanOutcome("enumeration", [&] { ki::ValueConversion<core::EventScope>::fromHost(hv); });
    expectCleanOutcome("optional",
                       [&] { ki::ValueConversion<boost::optional<core::EventScope>>::fromHost(hv); });
    expectCleanOutcome("structure", [&] { ki::ValueConversion<mh::SubsystemParams>::fromHost(hv); });
    expectCleanOutcome("structure", [&] { ki::ValueConversion<mh::ModelBlockParams>::fromHost(hv); });
    expectCleanOutcome("structure", [&] { ki::ValueConversion<mh::AnonymousBlockParams>::fromHost(hv); });
}

template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<boost::optional<T>> : std::true_type {};

/// Fails when an enumeration property of `e` holds a value that no literal of
/// its enumeration has: initial values never give one.
void expectLiteralEnumerations(const rz::zero::ModelElement& e) {
    ki::AllScriptProperties::forEach([&](auto property) {
        using P = typename decltype(property)::type;
        using X = typename P::Class;
        using T = typename P::Value;
        if constexpr (std::is_enum_v<T> || IsOptional<T>::value) {
            if (e.getImpl()->getMetaClass().getImpl() != X::metaClass().getImpl()) return;
            X x(e);
            const T v = P::get(&x);
            if constexpr (IsOptional<T>::value) {
                if (v && !namesLiteral(ki::ScriptTypeName<T>::get(), static_cast<std::int32_t>(*v)))
                    fail(std::string("initial values gave ") + P::name + " a value of no literal");
            } else if (!namesLiteral(ki::ScriptTypeName<T>::get(), static_cast<std::int32_t>(v))) {
                fail(std::string("initial values gave ") + P::name + " a value of no literal");
            }
        }
    });
}

/// The host as it is once the plug-in has loaded: the framework's scripting
/// classes and both command packages registered and initialised. Only then does
/// a host object of a command class give its binding's reference back when it
/// ends, as in every host that runs scripts.
void loadPlugin() {
    static const bool loaded = [] {
        rz::zero::ki::installFrameworkClasses();
        omSetXobsUsingUSM(true);
        VXInitialize_qorv_vd_command();
        xobs::XOBPackage::initializeAll();
        MetaPackageQorvCommands::getInstance();
        return true;
    }();
    (void)loaded;
}

/// A composite bound to a host object as the scripting constructor binds one:
/// the binding holds one reference, which the host object gives back when it
/// ends.
struct BoundComposite {
    vc::CompositeCommand composite;
    Value object;
    explicit BoundComposite(const rz::zero::Model& model)
        : composite(vc::CompositeCommand::create(model, rz::zero::ElementImpl::generateNewUuid())) {
        bool isNew = false;
        object = Value(xobs::factory::basic::BindingRegistry::announce(
            static_cast<const rz::zero::ModelElement::Impl*>(composite.getImpl()),
            rz::zero::ki::internedScriptingClassName(vc::CompositeCommand::metaClass()), isNew));
        if (isNew) composite.getImpl()->addRef();
    }
};

}  // namespace

void runOne(const std::uint8_t* data, std::size_t size) {
    loadPlugin();
    const long arrays = hqLiveArrays();
    const long objects = xobs::XOBInterface::liveObjects();
    const std::size_t bindings = xobs::factory::basic::BindingRegistry::size();
    Reader in(data, size);
    // The command "createIntoCommands" made, kept past the model, the composite
    // and the host's objects: then nothing else may hold it.
    rz::zero::ModelElement created;
    {
        rz::zero::Model model = rz::zero::Model::create();
        switch (in.byte() % 3) {
            case 0: {
                // A UUID text through a UUID property: taken exactly when it is one.
                vc::BindEvent e = vc::BindEvent::create(model, rz::zero::ElementImpl::generateNewUuid());
                const std::u16string text = uuidLikeText(in);
                const bool valid = rz::zero::parseUuidText(text).has_value();
                const std::string key = vdtest::raisedKey([&] { ki::scriptSetEvent(&e, text); });
                if (valid != key.empty()) fail("UUID text taken or refused wrongly");
                if (!valid && key != "InvalidValue") fail("UUID text refused with " + key);
                if (!valid && !e.getImpl()->getEvent().is_nil())
                    fail("refused UUID text changed the element");
                break;
            }
            case 1: {
                const Value v = in.byte() % 2 ? initialValues(in, 2) : hostValue(in, 2);
                convertEveryType(v);
                const std::size_t before = model.getImpl()->size();
                std::unique_ptr<rz::zero::ModelElement::Builder> builder;
                expectCleanOutcome("initial values", [&] {
                    builder = rz::zero::ki::detail::createBuilderFromStructFirst(
                        v.get(), 0, model, diagram::editor::command::Command::metaClass());
                });
                if (model.getImpl()->size() != before) fail("making a builder created an element");
                if (builder && !builder->getMetaClass().getImpl()->conformsTo(
                                   diagram::editor::command::Command::metaClass()))
                    fail("a builder of a class that is not a command");
                if (builder) {
                    rz::zero::ModelElement made;
                    expectCleanOutcome("creation", [&] { made = builder->create(boost::uuids::uuid{}); });
                    if (made) expectLiteralEnumerations(made);
                }
                break;
            }
            default: {
                BoundComposite bound(model);
                model.getImpl()->forgetHistory();
                const auto refs = bound.composite.getImpl()->refCount();
                std::vector<Value> args;
                args.push_back(bound.object);
                for (int n = in.byte() % 4; n > 0; --n) args.push_back(hostValue(in, 2));
                std::vector<hqArray*> raw;
                for (const Value& a : args) raw.push_back(a.get());
                hqArray* result = nullptr;
                std::int32_t count = 1;
                const std::size_t before = bound.composite.getImpl()->getCommands().size();
                const vdtest::Raised r = vdtest::raisedBy([&] {
                    ki::invokeCreateIntoCommands(nullptr, count, &result,
                                                 static_cast<std::int32_t>(raw.size()), raw.data());
                });
                if (r && !isExpectedRefusal(r.key)) fail("createIntoCommands refused with " + r.key);
                const std::size_t after = bound.composite.getImpl()->getCommands().size();
                if (after != before + (r ? 0 : 1)) fail("createIntoCommands appended wrongly");
                if (!r) created = bound.composite.getImpl()->getCommands().getAllValues().back();
                Value taken(result);  // the host gives the result back
                model.getImpl()->forgetHistory();
                if (bound.composite.getImpl()->refCount() != refs)
                    fail("composite reference count changed: " + std::to_string(refs) + " -> " +
                         std::to_string(bound.composite.getImpl()->refCount()) +
                         (r ? " refused " + r.key : " created"));
                break;
            }
        }
    }
    if (created.getImpl() && created.getImpl()->refCount() != 1)
        fail("created command still held " + std::to_string(created.getImpl()->refCount() - 1) +
             " times after its model and host objects ended");
    if (hqLiveArrays() != arrays) fail("host arrays left behind");
    if (xobs::XOBInterface::liveObjects() != objects) fail("host objects left behind");
    if (xobs::factory::basic::BindingRegistry::size() != bindings) fail("bindings left behind");
    // The host's record of the errors it was handed grows with every refused
    // input; emptied, an input leaves nothing behind, so that libFuzzer can go
    // on checking every input for leaks.
    matrix::detail::clearReportedErrors();
}

}  // namespace scriptfuzz
