/*
 * Builds one sample element for each class in the command package, prints each as read back by
 * reflection, then passes two of them to the stories. Two switches on a type's qualified name
 * mirror each other: one makes a sample value for a property, the other turns a boxed value back
 * into text, so a type added to one needs a branch in the other. The builder step takes its class
 * list from the schema, so it needs no list of commands. The stories share one model and run after
 * the two elements they use have been stored.
 */
#include "Demo.hpp"

#include "commands/detail/BoxedValues.hpp"
#include "foundation/i18n.hpp"
#include "rz/Query.hpp"
#include "rz/ReferenceCollection.hpp"
#include "rz/meta/Meta.hpp"
#include "schema/MetaPackageQorvCommands.hpp"

#include <boost/uuid/name_generator.hpp>
#include <boost/uuid/uuid_io.hpp>

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

namespace vdhost {

namespace {

using qorv::vd::command::AutoGroup;
using qorv::vd::command::CompositeCommand;
using rz::zero::Model;
using rz::zero::ModelElement;
using rz::zero::Value;
using rz::zero::meta::Class;
using rz::zero::meta::Package;
using rz::zero::meta::Property;
using rz::zero::meta::Type;
using Tag = ModelElement::Impl::ReflectionPrivateTag;
namespace mh = qorv::vd::modelHierarchy;

std::string utf8(const std::u16string& s) { return fl::i18n::ustring_to_utf8(s); }

/// A UUID that names the diagram element a demo value refers to.
boost::uuids::uuid demoUuid(const std::string& what) {
    // The namespace is fixed and the generator hashes the name, so the same text gives the same
    // UUID in each run and the printed output stays comparable.
    static const boost::uuids::name_generator_sha1 names(boost::uuids::uuid{});
    return names(what);
}

rz::zero::meta::EnumerationType::Impl* enumeration(const Type& t) {
    // Gives null when the type is not an enumeration; callers use the result both as the test and
    // as the access to the literals.
    return dynamic_cast<rz::zero::meta::EnumerationType::Impl*>(t.getImpl());
}

/// A single value for a property of type `type` (never the initial value of
/// the type, so that every property shows that it was set).
Value sampleValue(const Type& type, const std::string& label) {
    const std::u16string name = type.getImpl()->getQualifiedName();
    if (auto* e = enumeration(type)) {
        const auto& literals = e->literals();
        // The second literal is preferred because the first may be the initial value. With a
        // single literal that one is used, and at(0) throws if the enumeration has none.
        const std::int32_t v = literals.size() > 1 ? literals[1].second : literals.at(0).second;
        // An enumeration is boxed as a 64-bit integer, widened with its sign.
        return Value::make<std::uint64_t>(type, static_cast<std::uint64_t>(static_cast<std::int64_t>(v)));
    }
    // The number is the label's length, so a label of 35 characters gives 35, and two elements of
    // the same class get equal numbers for the same property.
    if (name == u"UInteger64") return Value::make<std::uint64_t>(type, label.size());
    if (name == u"UUID") return Value::make(type, demoUuid(label));
    if (name == u"String") return Value::make(type, fl::i18n::utf8_to_ustring(label));
    if (name == u"Boolean") return Value::make(type, true);
    if (name == u"qorv.vd.modelHierarchy.SubsystemParams")
        return Value::make(type,
                           mh::SubsystemParams{1, 0, 10, u"subsystem", fl::i18n::utf8_to_ustring(label)});
    if (name == u"qorv.vd.modelHierarchy.ModelBlockParams")
        return Value::make(type, mh::ModelBlockParams{1, 2});
    if (name == u"qorv.vd.modelHierarchy.AnonymousBlockParams")
        return Value::make(type, mh::AnonymousBlockParams{fl::i18n::utf8_to_ustring(label)});
    // A type not named above gets an empty value instead of an error, so the demo keeps running
    // when the schema gains a type.
    return Value::emptyOf(type);
}

std::string elementText(const ModelElement& e) {
    // The empty handle must be caught first, since the class and the UUID are both read through
    // the implementation pointer.
    if (!e.getImpl()) return "(empty)";
    return e.getImpl()->getMetaClass().getImpl()->getDottedName() + " " +
           boost::uuids::to_string(e.getImpl()->getUuid());
}

/// One boxed single value, by its type.
std::string singleText(const Value& v) {
    // An unset optional property has a count of zero and holds nothing to unbox, so this test
    // comes before any getValue.
    if (v.getCount() == 0) return "(none)";
    const Type& type = v.getType();
    const std::u16string name = type.getImpl()->getQualifiedName();
    if (auto* e = enumeration(type)) {
        // Undoes the widening done in sampleValue: -1 is boxed as 64 one bits, and narrowing to 32
        // bits gives -1 again, which can then match a literal's signed number.
        const auto value = static_cast<std::int32_t>(v.getValue<std::uint64_t>());
        for (const auto& [literal, n] : e->literals())
            if (n == value) return utf8(literal);
        // A number without a literal is still printed, as plain digits.
        return std::to_string(value);
    }
    if (name == u"UInteger64") return std::to_string(v.getValue<std::uint64_t>());
    if (name == u"UUID") return boost::uuids::to_string(v.getValue<boost::uuids::uuid>());
    if (name == u"String") return "\"" + utf8(v.getValue<std::u16string>()) + "\"";
    if (name == u"Boolean") return v.getValue<bool>() ? "true" : "false";
    std::ostringstream out;
    if (name == u"qorv.vd.modelHierarchy.SubsystemParams") {
        const auto s = v.getValue<mh::SubsystemParams>();
        // The int casts make the flags print as digits; a character-sized field would otherwise be
        // streamed as a raw character.
        out << "{treatAsAtomic " << int(s.treatAsAtomic) << ", isVirtual " << int(s.isVirtual)
            << ", sampleTime " << s.sampleTime << ", name \"" << utf8(s.name) << "\", description \""
            << utf8(s.description) << "\"}";
    } else if (name == u"qorv.vd.modelHierarchy.ModelBlockParams") {
        const auto s = v.getValue<mh::ModelBlockParams>();
        out << "{normalMode " << int(s.normalMode) << ", instanceCount " << s.instanceCount << "}";
    } else if (name == u"qorv.vd.modelHierarchy.AnonymousBlockParams") {
        out << "{label \"" << utf8(v.getValue<mh::AnonymousBlockParams>().label) << "\"}";
    } else {
        out << "(a value of " << utf8(name) << ")";
    }
    return out.str();
}

/// A property's value as read back: a collection lists its entries.
std::string valueText(const Value& v) {
    if (!v.getMeta().isCollection()) return singleText(v);
    // The payload may be read as a collection only because isCollection was checked just above.
    auto* collection = static_cast<rz::zero::AbstractOwnedCollection*>(v.getPayload());
    std::string out = "[";
    bool first = true;
    auto add = [&](const std::string& s) {
        out += (first ? "" : ", ") + s;
        first = false;
    };
    // Plain values and element references live in different collection classes, so each kind has
    // its own reader and its own text function. An empty collection gives "[]".
    if (auto* values = dynamic_cast<rz::zero::AbstractPrimitiveCollection*>(collection))
        for (const Value& each : values->getAllValues()) add(singleText(each));
    else if (auto* references = dynamic_cast<rz::zero::ReferenceCollection*>(collection))
        for (const ModelElement& each : references->getAllValuesAndProxies()) add(elementText(each));
    return out + "]";
}

/// A builder of `cls` with a value in every property; a property whose values
/// are commands gets two nested builders, each filled the same way.
std::unique_ptr<ModelElement::Builder> fillBuilder(const Class& cls, const Model& model, int depth) {
    std::unique_ptr<ModelElement::Builder> builder = cls.getImpl()->instantiateBuilder(model);
    MetaPackageQorvCommands* mp = MetaPackageQorvCommands::getInstance();
    for (const Property& p : cls.getImpl()->getAllProperties()) {
        Property::Impl* prop = p.getImpl();
        // The label is built from class and property names alone, without the depth, so a nested
        // AutoGroup gets the same sample values as the one built on its own.
        const std::string label = cls.getImpl()->getDottedName() + "." + utf8(prop->getName());
        if (dynamic_cast<Class::Impl*>(prop->getType().getImpl())) {
            // Nested builders leave their class-typed properties unset. This ends the recursion
            // after one level, even for a class whose own property holds commands.
            if (depth > 0) continue;
            for (const Class* inner : {&mp->m_AutoGroup, &mp->m_ConfigureModel}) {
                std::unique_ptr<ModelElement::Builder> nested = fillBuilder(*inner, model, depth + 1);
                builder->setOrAdd(p, nested);
            }
        } else if (prop->isMultiValued()) {
            // Calling setOrAdd twice on a multi-valued property adds two entries; the suffixes
            // keep text and UUID entries distinct.
            builder->setOrAdd(p, sampleValue(prop->getType(), label + "#1"));
            builder->setOrAdd(p, sampleValue(prop->getType(), label + "#2"));
        } else {
            builder->setOrAdd(p, sampleValue(prop->getType(), label));
        }
    }
    return builder;
}

/// Writes every property of `e` as read back reflectively.
void printElement(std::ostream& out, const ModelElement& e) {
    // The element must not be empty: elementText copes with that, but the loop below goes straight
    // to the implementation.
    out << elementText(e) << "\n";
    for (const Property& p : e.getImpl()->getMetaClass().getImpl()->getAllProperties()) {
        Property::Impl* prop = p.getImpl();
        out << "  " << prop->getIndex() << " " << utf8(prop->getName()) << " = "
            << valueText(e.getImpl()->getPropertyValue(p, Tag::PUBLIC_ACCESS)) << "\n";
    }
}

/// The classes of a package and of its sub-packages, in schema order.
void collectClasses(const Package& package, std::vector<Class>& out) {
    // Appends to the list without clearing it. A package's own classes come before those of its
    // sub-packages, and types that are not classes, such as enumerations, are passed over.
    for (const Type& t : package.getImpl()->getOwnedTypes())
        if (auto* cls = dynamic_cast<Class::Impl*>(t.getImpl())) out.emplace_back(cls);
    for (const Package& sub : package.getImpl()->getSubPackages()) collectClasses(sub, out);
}

}  // namespace

void showRollback(std::ostream& out, const DemoCommands& built) {
    const Model& model = built.model;
    const AutoGroup& group = built.group;
    out << "\n-- edits in a transaction that is rolled back\nbefore:\n";
    printElement(out, group);
    {
        // The inner braces set the transaction's lifetime. The edits and the second print must
        // stay inside them, and the last print must come after them.
        rz::zero::Transaction t = model.getImpl()->beginTransaction(false);
        group->setNumGroups(99);
        // The edits cover a number, an optional value, a text and a collection, so the rollback
        // has to restore each of these kinds.
        group->setParent(boost::none);
        group->setDescription(u"edited");
        group->getNodesMutable().push_back(demoUuid("an added node"));
        out << "inside the transaction:\n";
        printElement(out, group);
    }  // destroyed without commit: rolled back
    out << "after the rollback:\n";
    printElement(out, group);
}

void showQueries(std::ostream& out, const DemoCommands& built) {
    namespace q = rz::zero::query;
    const Model& model = built.model;
    const AutoGroup& group = built.group;
    const CompositeCommand& composite = built.composite;
    out << "\n-- queries\n";
    q::AbstractQuery byValue(model, AutoGroup::metaClass(), q::SearchClassMatchMode::WITH_SUBCLASSES);
    // Compares with the value the group holds now. The AutoGroup nested in the composite was
    // filled from the same label, so it satisfies the term too.
    byValue.where(AutoGroup::numGroups() == group->getNumGroups());
    out << "AutoGroup::numGroups() == " << group->getNumGroups() << ":\n";
    for (const ModelElement& e : byValue.execute()) out << "  " << elementText(e) << "\n";

    // Needs a composite with at least one entry; fillBuilder gave it two. The handle taken here is
    // the operand of the contains term below.
    const diagram::editor::command::Command nested = composite->getCommandsMutable().begin().get();
    q::AbstractQuery holders(model, CompositeCommand::metaClass(), q::SearchClassMatchMode::EXACT);
    holders.where(CompositeCommand::commands().contains(nested));
    out << "CompositeCommand::commands() contains " << elementText(nested) << ":\n";
    for (const ModelElement& e : holders.execute()) out << "  " << elementText(e) << "\n";
}

std::size_t runDemo(std::ostream& out) {
    // The stories, in the order they are told.
    static constexpr DemoStory kStories[] = {showRollback, showQueries, showScript};

    std::vector<Class> classes;
    collectClasses(MetaPackageQorvCommands::getInstance()->m_root, classes);
    // The group and composite handles start empty and are filled when the loop reaches their
    // classes, so no story may run before the loop ends.
    DemoCommands built{Model::create(), {}, {}};
    for (const Class& cls : classes) {
        ModelElement e = fillBuilder(cls, built.model, 0)->create(boost::uuids::uuid{});
        printElement(out, e);
        // Wraps the element just created in its typed handle; the stories then edit and query that
        // same element.
        if (cls == AutoGroup::metaClass()) built.group = AutoGroup(e);
        if (cls == CompositeCommand::metaClass()) built.composite = CompositeCommand(e);
    }
    for (DemoStory story : kStories) story(out, built);
    // Counts the commands built directly, one per class; the ones nested in a composite are not
    // included.
    return classes.size();
}

}  // namespace vdhost
