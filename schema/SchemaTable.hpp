// The package's schema as data: one row per class and property, generated from
// the package table, and the two steps that turn a class row into meta objects.
#pragma once

#include "schema/MetaPackageQorvCommands.hpp"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

namespace schema {

enum class DefaultKind { NotSet, Empty, Text };

struct PropertyRow {
    const char16_t* name;
    rz::zero::ValueFlags multiplicity;
    bool containment;
    const char* uuid;
    bool unique;
    DefaultKind defaultKind;
    const char16_t* defaultText;
    std::uint64_t index;
    const char16_t* typeName;
    rz::zero::meta::Property MetaPackageQorvCommands::*member;
};

/// The factories registered for one class.
struct Factories {
    rz::zero::meta::CollectionFactory collections;
    rz::zero::meta::BuilderFactory builders;
};

struct ClassRow {
    const char16_t* name;
    const char* dottedName;
    const char* uuid;
    const char* scopedName;
    rz::zero::meta::Class MetaPackageQorvCommands::*member;
    const PropertyRow* properties;
    std::size_t propertyCount;
    Factories factories;
};

/// The rows of the command classes and of the test classes, in schema order.
extern QORV_VD_COMMAND_API const std::span<const ClassRow> kCommandClasses;
extern QORV_VD_COMMAND_API const std::span<const ClassRow> kTestClasses;

/// Creates the class of `row` and its properties, with flags, defaults and indices.
QORV_VD_COMMAND_API void instantiateClass(MetaPackageQorvCommands& mp, const ClassRow& row);

/// Gives the class of `row` its package, superclass and property wiring, and
/// registers its names with the registry.
QORV_VD_COMMAND_API void weaveClass(MetaPackageQorvCommands& mp, rz::zero::meta::MetaRegistry& registry,
                                    const ClassRow& row, const rz::zero::meta::Package& owner);

}  // namespace schema
