"""The property accessor functions of the scripting classes: per class with own
properties one header and one source declaring and defining `scriptGet<P>` for
every own property and `scriptSet<P>` for every single-valued one.

The functions sit between a property's adapters and the element: they read the
element's field or call its typed setter, and convert between the element's
value type and the adapter's. Only the UUID kinds convert (UUIDs cross as
text); that conversion is written once, in bindings/ScriptAccessors.hpp. The
properties come in the order the scripting class defines them: the single
values in schema order, then the sequences.

Each header also describes its class's properties as types (X's
`ki::XScriptProperties`: per property its class, value type, accessor
functions, name and table kind), and bindings/Accessors.gen.hpp, which
includes them all, lists them all (`ki::AllScriptProperties`), for code that
walks every scripting property.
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
        self.properties = cls.name + "ScriptProperties"
        self.scoped_properties = "::%s::ki::%s" % (cls.namespace, self.properties)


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
    out.append("\n" + property_types(v))
    out.append("\n}  // namespace %s::ki\n" % v.namespace)
    return "".join(out)


def property_types(v):
    """XScriptProperties: the class's scripting properties as types, in the
    order its scripting class defines them; `set` is null for a property
    without a setter."""
    n = v.name
    out = ["/// The scripting properties of %s, in the order its class defines them.\n" % v.cls.dotted,
           "struct %s {\n" % v.properties]
    for a in v.accessors:
        out.append("    struct %s {\n" % a.upper)
        out.append("        using Class = %s;\n" % n)
        out.append("        using Value = %s;\n" % a.t)
        out.append("        static constexpr const char* name = \"%s\";\n" % a.name)
        out.append("        static constexpr const char* kind = \"%s\";\n" % a.base)
        out.append("        static constexpr bool writable = %s;\n" % ("true" if a.writable else "false"))
        out.append("        static constexpr Value (*get)(Class*) = &scriptGet%s;\n" % a.upper)
        out.append("        static constexpr void (*set)(Class*, Value) = %s;\n"
                   % ("&scriptSet%s" % a.upper if a.writable else "nullptr"))
        out.append("    };\n")
    out.append("};\n")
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


def all_header(views):
    out = [HEADER, "// The property accessor functions of every scripting class, and the list of\n"
           "// every scripting property as types.\n#pragma once\n\n",
           "#include \"commands/detail/ClassList.hpp\"\n"]
    for v in views:
        out.append("#include \"%s.hpp\"\n" % v.path)
    every = ["%s::%s" % (v.scoped_properties, a.upper) for v in views for a in v.accessors]
    out.append("\nnamespace qorv::vd::command::ki {\n\n"
               "/// Every scripting property, class by class in registration order, each class's\n"
               "/// in the order its scripting class defines them (see XScriptProperties).\n"
               "using AllScriptProperties = ::qorv::vd::command::detail::ClassList<%s>;\n\n"
               "}  // namespace qorv::vd::command::ki\n" % ", ".join(every))
    return "".join(out)


def _views(model):
    return [View(c) for c in model.classes if c.props]


def outputs(model):
    """Paths, relative to the output directory, of every file generate() writes."""
    paths = []
    for v in _views(model):
        paths += [v.path + ".hpp", v.path + ".cpp"]
    return paths + ["bindings/Accessors.gen.hpp"]


def generate(outdir, model, write):
    views = _views(model)
    for v in views:
        write(v.path + ".hpp", header(v))
        write(v.path + ".cpp", source(v))
    write("bindings/Accessors.gen.hpp", all_header(views))
