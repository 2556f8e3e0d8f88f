"""The property accessor functions of the scripting classes: per class with own
properties one header and one source declaring and defining `scriptGet<P>` for
every own property and `scriptSet<P>` for every single-valued one.

The functions sit between a property's adapters and the element: they read the
element's field or call its typed setter, and convert between the element's
value type and the adapter's. Only the UUID kinds convert (UUIDs cross as
text); that conversion is written once, in bindings/ScriptAccessors.hpp. The
properties come in the order the scripting class defines them: the single
values in schema order, then the sequences.

Also writes bindings/Accessors.gen.hpp, which includes them all, and
bindings/ScriptProperties.gen.inc, the list of properties for the tests.
"""

import element_classes
from emit import HEADER, row_comment


class Accessor:
    """One own property as the scripting side sees it."""

    def __init__(self, prop):
        base = prop.base
        arg = prop.arg.cpp if prop.arg else None
        self.prop = prop
        self.name = prop.name
        self.upper = prop.upper
        self.base = base
        self.writable = prop.single
        # The adapter's value type T, how the getter turns the element's value into
        # it, and how the setter turns a T back into what the element's setter takes.
        if base == "uint64":
            self.t = "unsigned long"
            self.read, self.write = "%s", "%s"
        elif base == "bool":
            self.t = "bool"
            self.read, self.write = "%s", "%s"
        elif base == "uuid":
            self.t = "std::u16string"
            self.read, self.write = "detail::uuidText(%s)", "detail::uuidFromText(%s)"
        elif base == "opt_uuid":
            self.t = "std::u16string"
            self.read, self.write = "detail::optionalUuidText(%s)", "detail::optionalUuidFromText(%s)"
        elif base == "string":
            self.t = "std::u16string"
            self.read, self.write = "%s", "%s"
        elif base == "enum":
            self.t = arg
            self.read, self.write = "%s", "%s"
        elif base == "opt_enum":
            self.t = "boost::optional<%s>" % arg
            self.read, self.write = "%s", "%s"
        elif base == "struct":
            # Copied on the way in: the element's setter gets a value of its own.
            self.t = arg
            self.read, self.write = "%s", "%s(%%s)" % arg
        elif base == "uuid_seq":
            self.t = "const ::rz::zero::AbstractPrimitiveCollection*"
            self.read, self.write = "&%s", None
        elif base == "command_seq":
            self.t = "const ::rz::zero::ReferenceCollection*"
            self.read, self.write = "&%s", None
        else:
            raise ValueError("property kind %s has no scripting value type" % prop.kind_text)

    def getter(self, x):
        return "%s scriptGet%s(%s* self)" % (self.t, self.upper, x)

    def setter(self, x):
        return "void scriptSet%s(%s* self, %s value)" % (self.upper, x, self.t)


class View:
    def __init__(self, cls):
        self.cls = cls
        self.name = cls.name
        self.namespace = cls.namespace
        acc = [Accessor(p) for p in cls.props]
        # The scripting class's order: single values first, then the sequences.
        self.accessors = [a for a in acc if a.writable] + [a for a in acc if not a.writable]
        base = "bindings/test/%s" if cls.test else "bindings/%s"
        self.path = (base % cls.name) + "Accessors.gen"
        self.element_header = element_classes.ClassView(cls).path + ".hpp"


def header(v):
    out = [HEADER,
           "// The property accessor functions of the scripting class %s: what its\n"
           "// property adapters call to read and write an element's properties.\n"
           "#pragma once\n\n" % v.cls.dotted,
           "#include \"bindings/ScriptAccessors.hpp\"\n",
           "#include \"%s\"\n\n" % v.element_header,
           "namespace %s::ki {\n\n" % v.namespace]
    for a in v.accessors:
        out.append(row_comment(a.prop.row_text()))
        out.append("QORV_VD_COMMAND_API %s;\n" % a.getter(v.name))
        if a.writable:
            out.append("QORV_VD_COMMAND_API %s;\n" % a.setter(v.name))
    out.append("\n}  // namespace %s::ki\n" % v.namespace)
    return "".join(out)


def source(v):
    out = [HEADER, "#include \"%s.hpp\"\n\n" % v.path, "#include <utility>\n\n",
           "namespace %s::ki {\n" % v.namespace]
    for a in v.accessors:
        out.append("\n" + row_comment(a.prop.row_text()).rstrip("\n"))
        read = "std::as_const(*self->getImpl()).get%s()" % a.upper
        out.append("\n%s {\n    return %s;\n}\n" % (a.getter(v.name), a.read % read))
        if a.writable:
            out.append("\n%s {\n    self->getImpl()->set%s(%s);\n}\n" % (a.setter(v.name), a.upper, a.write % "value"))
    out.append("\n}  // namespace %s::ki\n" % v.namespace)
    return "".join(out)


def property_list(views):
    out = [HEADER,
           "// X-macro list of the scripting properties of every class, in the order the\n"
           "// classes define them (per class the single values, then the sequences):\n"
           "// QORV_VD_SCRIPT_PROPERTY(Class, name, Name, KindToken, Writable)\n"
           "// Class is namespace-qualified; KindToken is the table's kind; Writable is 1\n"
           "// when the property has a setter.\n"
           "#ifndef QORV_VD_SCRIPT_PROPERTY\n#define QORV_VD_SCRIPT_PROPERTY(C, n, N, K, W)\n#endif\n"]
    for v in views:
        for a in v.accessors:
            out.append("QORV_VD_SCRIPT_PROPERTY(%s::%s, %s, %s, %s, %d)\n"
                       % (v.namespace, v.name, a.name, a.upper, a.base, 1 if a.writable else 0))
    out.append("#undef QORV_VD_SCRIPT_PROPERTY\n")
    return "".join(out)


def all_header(views):
    out = [HEADER, "// The property accessor functions of every scripting class.\n#pragma once\n\n"]
    for v in views:
        out.append("#include \"%s.hpp\"\n" % v.path)
    return "".join(out)


def _views(model):
    return [View(c) for c in model.classes if c.props]


def outputs(model):
    """Paths, relative to the output directory, of every file generate() writes."""
    paths = []
    for v in _views(model):
        paths += [v.path + ".hpp", v.path + ".cpp"]
    return paths + ["bindings/Accessors.gen.hpp", "bindings/ScriptProperties.gen.inc"]


def generate(outdir, model, write):
    views = _views(model)
    for v in views:
        write(v.path + ".hpp", header(v))
        write(v.path + ".cpp", source(v))
    write("bindings/Accessors.gen.hpp", all_header(views))
    write("bindings/ScriptProperties.gen.inc", property_list(views))
