/*
 * Turns the rows of the schema table into meta objects in two passes. instantiateClass creates a
 * class and its properties and stores them in the members of mp that the row points to. weaveClass
 * reads the same members back to wire owner, superclass and property types, so a row must be
 * instantiated before it is woven.
 */
#include "schema/SchemaTable.hpp"

#include "schema/errors/Messages.hpp"

#include <span>

using namespace rz::zero;
using namespace rz::zero::meta;

namespace schema {

void instantiateClass(MetaPackageQorvCommands& mp, const ClassRow& row) {
    Class& cls = mp.*(row.member);
    cls = mp.createClass(row.name, row.dottedName, false, row.uuid);
    cls.getImpl()->setIsXobsHidden(true);
    for (const PropertyRow& p : std::span(row.properties, row.propertyCount)) {
        Property& prop = mp.*(p.member);
        prop = mp.createProperty(p.name, p.multiplicity, p.containment, p.uuid);
        Property::Impl* impl = prop.getImpl();
        impl->setIsXobsHidden(true);
        impl->setIsOrdered(true);
        if (p.unique) impl->setIsUnique(true);
        // NotSet matches neither branch and makes no setDefaultValue call, whereas Empty sets
        // boost::none explicitly.
        if (p.defaultKind == DefaultKind::Empty) impl->setDefaultValue(boost::none);
        if (p.defaultKind == DefaultKind::Text) impl->setDefaultValue(std::u16string(p.defaultText));
        mp.setPropertyIndex(prop, p.index);
    }
}

namespace {

/// The registry's type of `name`. A registry that lacks an imported type fails
/// the build here, naming the type, instead of wiring an empty type.
Type requireType(MetaRegistry& registry, const char16_t* name) {
    Type t = registry.getType(name);
    if (!t) reportException(rz0::messages::NoSuchType(std::u16string(name)));
    return t;
}

}  // namespace

void weaveClass(MetaPackageQorvCommands& mp, MetaRegistry& registry, const ClassRow& row,
                const Package& owner) {
    const Class& cls = mp.*(row.member);
    cls.getImpl()->setOwningPackage(owner);
    cls.getImpl()->setSuperclass(Class(requireType(registry, u"diagram.editor.command.Command")));
    for (const PropertyRow& p : std::span(row.properties, row.propertyCount)) {
        Property::Impl* prop = (mp.*(p.member)).getImpl();
        prop->setOwningType(StructuredType(cls));
        prop->setType(requireType(registry, p.typeName));
        prop->setIsQualificationUnique(true);
    }
    // Registration comes after the lookups above, so a missing superclass or property type raises
    // before this class is registered.
    registry.registerType(Type(cls), row.factories.collections, row.factories.builders);
    registry.registerTypeNames(Type(cls), row.scopedName, row.dottedName, "");
}

}  // namespace schema
