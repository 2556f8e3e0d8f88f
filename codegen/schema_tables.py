"""The schema family: the handle table of the schema singleton, the schema rows
the build turns into meta objects, the class lists and the per-class factory
instances.

Outputs:
  schema/SchemaMembers.gen.inc  the singleton's handle members and their count
                                (included inside the class MetaPackageQorvCommands)
  schema/SchemaHandles.gen.hpp  the handle table as a tuple of member pointers,
                                in entry order (the build's fill order; released
                                in reverse)
  schema/SchemaRows.gen.cpp     the root UUID, the class and property rows with
                                their factories
  schema/Factories.gen.hpp      the exported instance of each factory per class,
  schema/FactoryInstances.gen.inc  declared and defined (in schema/Factories.cpp)
"""

from emit import HEADER, row_comment, u16

MP = "MetaPackageQorvCommands"


def members(model):
    handles = model.handles()
    out = [HEADER, "// The schema singleton's handle table, in entry order.\n\n",
           "/// Number of entries of the handle table.\n",
           "static constexpr int kHandleCount = %d;\n\n" % len(handles)]
    for ty, member in handles:
        out.append("%s %s;\n" % (ty, member))
    return "".join(out)


def handles(model):
    out = [HEADER, "// The schema singleton's handle table as member pointers, in entry order.\n",
           "#pragma once\n\n#include \"schema/MetaPackageQorvCommands.hpp\"\n\n#include <tuple>\n\n",
           "namespace schema {\n\n",
           "/// Every member of the handle table, entry 0 first.\n",
           "inline constexpr std::tuple kHandleTable{\n"]
    out.append(",\n".join("    &%s::%s" % (MP, m) for _, m in model.handles()))
    out.append("};\n\nstatic_assert(std::tuple_size_v<decltype(kHandleTable)> == %s::kHandleCount);\n\n" % MP)
    out.append("}  // namespace schema\n")
    return "".join(out)


def property_row(p):
    if not p.has_default:
        default = "DefaultKind::NotSet, nullptr"
    elif p.default_text:
        default = "DefaultKind::Text, %s" % u16(p.default_text)
    else:
        default = "DefaultKind::Empty, nullptr"
    return "%s    {%s, rz::zero::ValueFlags::%s, %s, \"%s\", %s, %s, %d, %s, &%s::%s},\n" % (
        row_comment(p.row_text(), "    "), u16(p.name), p.multiplicity, "true" if p.containment else "false", p.uuid,
        "true" if p.unique else "false", default, p.index, u16(p.type_name), MP, p.member)


def class_row(c):
    props = ("k%sProperties, std::size(k%sProperties)" % (c.name, c.name)) if c.props else "nullptr, 0"
    return "%s    {%s, \"%s\", \"%s\", \"%s\", &%s::%s, %s,\n     {&collectionFactory<::%s>, &builderFactory<::%s>}},\n" % (
        row_comment(c.row_text(), "    "), u16(c.name), c.dotted, c.uuid, c.scoped, MP, c.member, props, c.scoped,
        c.scoped)


def rows(model):
    out = [HEADER, "// The rows of the package's schema.\n",
           "#include \"schema/Factories.hpp\"\n#include \"schema/SchemaTable.hpp\"\n\n#include <iterator>\n\n",
           "const char* const %s::kRootUuid = \"%s\";\n\n" % (MP, model.root_uuid),
           "namespace schema {\n\nnamespace {\n\n"]
    for c in model.classes:
        if not c.props:
            continue
        out.append("const PropertyRow k%sProperties[] = {\n" % c.name)
        out += [property_row(p) for p in c.props]
        out.append("};\n\n")
    out.append("const ClassRow kCommandRows[] = {\n")
    out += [class_row(c) for c in model.commands]
    out.append("};\n\nconst ClassRow kTestRows[] = {\n")
    out += [class_row(c) for c in model.tests]
    out.append("};\n\n}  // namespace\n\n")
    out.append("const std::span<const ClassRow> kCommandClasses{kCommandRows};\n")
    out.append("const std::span<const ClassRow> kTestClasses{kTestRows};\n\n")
    out.append("}  // namespace schema\n")
    return "".join(out)


def factories_header(model):
    out = [HEADER, "// One exported instance of each factory per class, so that the registered\n",
           "// functions are the ones callers name. Included by schema/Factories.hpp.\n\n",
           "namespace schema {\n\n"]
    for c in model.classes:
        out.append(row_comment(c.row_text()))
        out.append("extern template QORV_VD_COMMAND_API std::unique_ptr<rz::zero::ModelElement::Builder>\n"
                   "builderFactory<::%s>(const rz::zero::Model&);\n" % c.scoped)
        out.append("extern template QORV_VD_COMMAND_API rz::zero::AbstractOwnedCollection*\n"
                   "collectionFactory<::%s>(const rz::zero::ModelElement&, const rz::zero::meta::Property&);\n\n"
                   % c.scoped)
    out.append("}  // namespace schema\n")
    return "".join(out)


def factory_instances(model):
    out = [HEADER, "// The explicit instances of the factories; included by schema/Factories.cpp.\n\n"]
    for c in model.classes:
        out.append(row_comment(c.row_text()))
        out.append("template std::unique_ptr<rz::zero::ModelElement::Builder> builderFactory<::%s>(\n"
                   "    const rz::zero::Model&);\n" % c.scoped)
        out.append("template rz::zero::AbstractOwnedCollection* collectionFactory<::%s>(\n"
                   "    const rz::zero::ModelElement&, const rz::zero::meta::Property&);\n\n" % c.scoped)
    return "".join(out)


FILES = {
    "schema/SchemaMembers.gen.inc": members,
    "schema/SchemaHandles.gen.hpp": handles,
    "schema/SchemaRows.gen.cpp": rows,
    "schema/Factories.gen.hpp": factories_header,
    "schema/FactoryInstances.gen.inc": factory_instances,
}


def outputs(model):
    return list(FILES)


def generate(outdir, model, write):
    for path, make in FILES.items():
        write(path, make(model))
