"""The boxed-value functions of the imported enumerations and value structs,
from the one list of those types (table.VALUE_TYPES): for each type a property
of the package holds, its type test and its extraction, and for an enumeration
held by an optional property the optional's too. The behaviour behind them is
written once, in commands/detail/BoxedValues.cpp.

Outputs:
  commands/detail/BoxedValues.gen.hpp  the declarations (included by
                                       commands/detail/BoxedValues.hpp)
  commands/detail/BoxedValues.gen.inc  the definitions (included by
                                       commands/detail/BoxedValues.cpp)
"""

from emit import HEADER, row_comment


def used_types(model):
    """(value type, held by an optional property) in the order of first use,
    then by the table's order of types."""
    used = {}
    for c in model.classes:
        for p in c.props:
            if p.arg is not None:
                used.setdefault(p.arg.name, set()).add(p.optional)
    out = []
    for name, t in model.value_types.items():
        if name in used:
            out.append((t, True in used[name]))
    return out


def row_text(t):
    return '("%s", "%s", "%s")' % (t.name, t.category, t.package)


def header(model):
    out = [HEADER, "// The type tests and extractions of the imported enumerations and value structs.\n",
           "#pragma once\n\nnamespace rz::zero {\n\n"]
    for t, optional in used_types(model):
        out.append(row_comment(row_text(t)))
        types = [t.cpp] + (["boost::optional<%s>" % t.cpp] if optional else [])
        for T in types:
            out.append("template <>\nQORV_VD_COMMAND_API void Value::checkCompatible<%s>() const;\n" % T)
            out.append("template <>\nQORV_VD_COMMAND_API %s Value::getValue<%s>() const;\n" % (T, T))
        out.append("\n")
    out.append("}  // namespace rz::zero\n")
    return "".join(out)


def definitions(model):
    out = [HEADER, "// Included by commands/detail/BoxedValues.cpp inside namespace rz::zero, after the\n"
           "// shared behaviour.\n\n"]
    for t, optional in used_types(model):
        cache = "g_%sType" % t.name
        out.append(row_comment(row_text(t)))
        out.append("namespace {\nTypeCache %s{u\"%s\", &registryType};\n}  // namespace\n\n" % (cache, t.dotted))
        out.append("template <>\nvoid Value::checkCompatible<%s>() const {\n    checkSingle(*this, %s.get());\n}\n\n"
                   % (t.cpp, cache))
        shape = "enumValue" if t.category == "enum" else "structValue"
        out.append("template <>\n%s Value::getValue<%s>() const {\n    return %s<%s>(*this);\n}\n\n"
                   % (t.cpp, t.cpp, shape, t.cpp))
        if optional:
            O = "boost::optional<%s>" % t.cpp
            out.append("template <>\nvoid Value::checkCompatible<%s>() const {\n    checkOptional(*this, %s.get());\n}\n\n"
                       % (O, cache))
            out.append("template <>\n%s Value::getValue<%s>() const {\n    return optional%s%s<%s>(*this);\n}\n\n"
                       % (O, O, shape[0].upper(), shape[1:], t.cpp))
    return "".join(out)


def outputs(model):
    return ["commands/detail/BoxedValues.gen.hpp", "commands/detail/BoxedValues.gen.inc"]


def generate(outdir, model, write):
    write("commands/detail/BoxedValues.gen.hpp", header(model))
    write("commands/detail/BoxedValues.gen.inc", definitions(model))
