#!/usr/bin/env python3
"""Generates the per-class C++ of the command package from table.py.

Usage: generate.py OUTPUT_DIR
Writes only files whose content changed, so rebuilds stay incremental.
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import table  # noqa: E402
import element_classes  # noqa: E402
import element_sets  # noqa: E402
import script_accessors  # noqa: E402
import script_classes  # noqa: E402

MULTIPLICITY = {"uint64": "Single", "uuid": "Single", "string": "Single", "bool": "Single",
                "enum": "Single", "struct": "Single", "opt_uuid": "Optional", "opt_enum": "Optional",
                "uuid_seq": "Sequence", "command_seq": "Sequence"}

TYPE_NAME = {"uint64": "UInteger64", "uuid": "UUID", "opt_uuid": "UUID", "string": "String",
             "bool": "Boolean", "uuid_seq": "UUID", "command_seq": "diagram.editor.command.Command"}


def base_kind(kind):
    return kind.split(":")[0]


def type_name(kind):
    base, _, arg = kind.partition(":")
    if base in ("enum", "opt_enum"):
        return "qorv.vd.core." + arg
    if base == "struct":
        return "qorv.vd.modelHierarchy." + arg
    return TYPE_NAME[base]


class Prop:
    def __init__(self, cls, index, row):
        self.cls = cls
        self.index = index
        self.name, self.kind, self.uuid = row[0], row[1], row[2]
        self.default_text = row[3] if len(row) > 3 else None
        self.base = base_kind(self.kind)
        self.multiplicity = MULTIPLICITY[self.base]
        self.containment = self.base == "command_seq"
        self.single = self.multiplicity != "Sequence"
        self.unique = self.single
        # Single-valued properties other than value structs get a default
        # (empty unless the table names a literal); structs and sequences none.
        self.has_default = self.single and self.base != "struct"
        self.type_name = type_name(self.kind)
        self.member = "m_%s_%s" % (cls.name, self.name)


class Cls:
    def __init__(self, row, test):
        self.name, self.uuid = row[0], row[1]
        self.test = test
        self.package = table.TEST_PACKAGE if test else table.PACKAGE
        self.dotted = self.package + "." + self.name
        self.namespace = "qorv::vd::command::test" if test else "qorv::vd::command"
        self.scoped = self.namespace + "::" + self.name
        self.member = "m_" + self.name
        self.props = [Prop(self, 5 + i, p) for i, p in enumerate(row[2])]
        self.property_count = 5 + len(self.props)


COMMANDS = [Cls(r, False) for r in table.CLASSES]
TESTS = [Cls(r, True) for r in table.TEST_CLASSES]
ALL = COMMANDS + TESTS


def u16(s):
    return 'u"%s"' % s


def write(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    if os.path.exists(path) and open(path).read() == text:
        return
    with open(path, "w") as f:
        f.write(text)


HEADER = "// Generated from codegen/table.py by codegen/generate.py. Do not edit.\n"


def schema_members():
    out = [HEADER, "// The schema singleton's handle table, in entry order.\n"]
    out.append("rz::zero::meta::Package m_root;\n")
    out.append("rz::zero::meta::Package m_qorv;\n")
    out.append("rz::zero::meta::Package m_qorv_vd;\n")
    out.append("rz::zero::meta::Package m_qorv_vd_command;\n")
    for c in COMMANDS:
        out.append("rz::zero::meta::Class %s;\n" % c.member)
        for p in c.props:
            out.append("rz::zero::meta::Property %s;\n" % p.member)
    out.append("rz::zero::meta::PrimitiveType m_UInteger64;\n")
    out.append("rz::zero::meta::Package m_qorv_vd_command_test;\n")
    for c in TESTS:
        out.append("rz::zero::meta::Class %s;\n" % c.member)
    return "".join(out)


def schema_entries():
    out = [HEADER, "// X-macro list of the schema singleton's handle table in entry order:\n"
           "// QORV_VD_SCHEMA_ENTRY(Index, Member)\n"]
    members = ["m_root", "m_qorv", "m_qorv_vd", "m_qorv_vd_command"]
    for c in COMMANDS:
        members.append(c.member)
        members.extend(p.member for p in c.props)
    members += ["m_UInteger64", "m_qorv_vd_command_test"] + [c.member for c in TESTS]
    assert len(members) == 75, len(members)
    for i, m in enumerate(members):
        out.append("QORV_VD_SCHEMA_ENTRY(%d, %s)\n" % (i, m))
    return "".join(out)


def schema_rows():
    out = [HEADER, "// Rows of the schema table; included by schema/SchemaTable.cpp.\n\n"]
    for c in ALL:
        if not c.props:
            continue
        out.append("const PropertyRow k%sProperties[] = {\n" % c.name)
        for p in c.props:
            if not p.has_default:
                default = "DefaultKind::NotSet, nullptr"
            elif p.default_text:
                default = "DefaultKind::Text, %s" % u16(p.default_text)
            else:
                default = "DefaultKind::Empty, nullptr"
            out.append("    {%s, rz::zero::ValueFlags::%s, %s, \"%s\", %s, %s, %d, %s, &MetaPackageQorvCommands::%s},\n"
                       % (u16(p.name), p.multiplicity, "true" if p.containment else "false", p.uuid,
                          "true" if p.unique else "false", default, p.index, u16(p.type_name), p.member))
        out.append("};\n")
    out.append("\nconst ClassRow kCommandClasses[] = {\n")
    for c in COMMANDS:
        props = ("k%sProperties, std::size(k%sProperties)" % (c.name, c.name)) if c.props else "nullptr, 0"
        out.append("    {%s, \"%s\", \"%s\", \"%s\", &MetaPackageQorvCommands::%s, %s},\n"
                   % (u16(c.name), c.dotted, c.uuid, c.scoped, c.member, props))
    out.append("};\n\nconst ClassRow kTestClasses[] = {\n")
    for c in TESTS:
        out.append("    {%s, \"%s\", \"%s\", \"%s\", &MetaPackageQorvCommands::%s, nullptr, 0},\n"
                   % (u16(c.name), c.dotted, c.uuid, c.scoped, c.member))
    out.append("};\n")
    return "".join(out)


def class_list():
    out = [HEADER, "// X-macro list of the element classes, in registration order:\n"
           "// QORV_VD_COMMAND_CLASS(Name, Namespace, DottedName, PropertyCount)\n"]
    for c in ALL:
        out.append("QORV_VD_COMMAND_CLASS(%s, %s, \"%s\", %d)\n" % (c.name, c.namespace, c.dotted, c.property_count))
    return "".join(out)


def main():
    if sys.argv[1] == "--outputs":
        # The files this generator writes, for the build to know them.
        for path in ["schema/SchemaMembers.gen.inc", "schema/SchemaRows.gen.inc", "schema/CommandClasses.gen.inc",
                     "schema/SchemaEntries.gen.inc"] + element_classes.outputs(ALL) + element_sets.outputs(ALL) + \
                script_classes.outputs(ALL) + script_accessors.outputs(ALL):
            print(path)
        return
    outdir = sys.argv[1]
    write(os.path.join(outdir, "schema", "SchemaMembers.gen.inc"), schema_members())
    write(os.path.join(outdir, "schema", "SchemaRows.gen.inc"), schema_rows())
    write(os.path.join(outdir, "schema", "CommandClasses.gen.inc"), class_list())
    write(os.path.join(outdir, "schema", "SchemaEntries.gen.inc"), schema_entries())
    element_classes.generate(outdir, ALL, write)
    element_sets.generate(outdir, ALL, write)
    script_classes.generate(outdir, ALL, write)
    script_accessors.generate(outdir, ALL, write)


if __name__ == "__main__":
    main()
