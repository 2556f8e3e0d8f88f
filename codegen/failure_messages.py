"""The failure messages of the library, as one list, and the family that turns
it into the message classes and the instances of their raising operations.

Outputs:
  schema/errors/Messages.gen.inc      the message classes and the declarations
                                      of the raising operations' instances
                                      (included by schema/errors/Messages.hpp)
  schema/errors/MessageInstances.gen.inc  the instances themselves (included by
                                      schema/errors/Messages.cpp)

A message class derives from the catalogue's base (schema/errors/Messages.hpp),
adds no field, and takes its arguments in order as templated constant
references, each stored as a UTF-16 string.
"""

HEADER = "// Generated from codegen/failure_messages.py by codegen/generate.py. Do not edit.\n"

# (namespace, class, catalogue, key, argument names, raising operation, raised when)
MESSAGES = [
    ("rz0::messages", "NoSuchType", "rz0:messages", "NoSuchType", ["typeName"], "reportException",
     "a type the schema needs is not in the meta registry"),
    ("rz0::messages", "InvalidValue", "rz0:messages", "InvalidValue", [], "reportException",
     "a value that cannot be used"),
    ("rz0::messages", "CannotCreateWithoutModel", "rz0:messages", "CannotCreateWithoutModel", [], "reportException",
     "a scripting constructor without a usable model"),
    ("rz0::messages", "CannotCastIncompatibleTypes", "rz0:messages", "CannotCastIncompatibleTypes",
     ["heldTypeName"], "reportException", "a boxed value taken out as a type it does not hold"),
    ("rz0::messages", "CannotModifyProxy", "rz0:messages", "CannotModifyProxy", [], "reportException",
     "a change of a proxy element"),
    ("rz0::messages", "CannotAddIncompatibleTypes", "rz0:messages", "CannotAddIncompatibleTypes",
     ["offeredClassName", "elementClassName"], "reportException",
     "an element whose class does not conform to a collection's element class"),
    ("rz0::messages", "CannotAddNonExistentObject", "rz0:messages", "CannotAddNonExistentObject", [],
     "reportException", "a null or invalid element put into a sequence position"),
    ("rz0::messages", "CannotAddSecondObject", "rz0:messages", "CannotAddSecondObject", [], "reportException",
     "an element a unique sequence already holds put into one of its positions"),
    ("rz0::messages", "CannotCreateCrossModelAssociation", "rz0:messages", "CannotCreateCrossModelAssociation", [],
     "reportException", "a proxy that would associate an element set across models"),
    ("component_VANTIX::catalog_class", "key_InvalidHandle", "VANTIX:class", "InvalidHandle", [], "hqErrMsgId",
     "a scripting method called on an object that is not a valid command"),
]

# The base each catalogue's classes derive from (schema/errors/Messages.hpp).
BASES = {"rz0:messages": "rz0::messages::detail::FrameworkMessage"}


def message_class(row):
    ns, name, catalogue, key, args, _, when = row
    base = BASES.get(catalogue)
    out = ["/// Catalogue \"%s\", key \"%s\": %s.\n" % (catalogue, key, when)]
    if base is None:
        out.append("class %s : public resource_core::BaseMsgID {\npublic:\n" % name)
        assert not args, "arguments need a catalogue base: " + name
        out.append("    %s() : BaseMsgID(\"%s\", \"%s\", 0) {}\n};\n" % (name, catalogue, key))
        return "".join(out)
    out.append("class %s : public %s {\npublic:\n" % (name, base))
    if not args:
        out.append("    %s() : FrameworkMessage(\"%s\") {}\n};\n" % (name, key))
        return "".join(out)
    tparams = ", ".join("class T%d" % (i + 1) for i in range(len(args)))
    params = ", ".join("const T%d& %s" % (i + 1, a) for i, a in enumerate(args))
    out.append("    template <%s>\n    %s%s(%s) : FrameworkMessage(\"%s\", %s) {}\n};\n"
               % (tparams, "explicit " if len(args) == 1 else "", name, params, key, ", ".join(args)))
    return "".join(out)


def header():
    out = [HEADER, "// The message classes of the library, one per failure; included by schema/errors/Messages.hpp.\n\n"]
    namespace = None
    for row in MESSAGES:
        if row[0] != namespace:
            if namespace:
                out.append("}  // namespace %s\n\n" % namespace)
            namespace = row[0]
            out.append("namespace %s {\n\n" % namespace)
        out.append(message_class(row) + "\n")
    out.append("}  // namespace %s\n\n" % namespace)
    out.append("// One instance of the raising operation per class, in the library.\n")
    for ns, name, _, _, _, raise_op, _ in MESSAGES:
        scope = "rz::zero::" if raise_op == "reportException" else ""
        out.append("extern template void %s%s(const %s::%s&);\n" % (scope, raise_op, ns, name))
    return "".join(out)


def instances():
    out = [HEADER, "// The instances of the raising operations; included by schema/errors/Messages.cpp.\n\n"]
    for ns, name, _, _, _, raise_op, _ in MESSAGES:
        scope = "rz::zero::" if raise_op == "reportException" else ""
        out.append("template QORV_VD_COMMAND_API void %s%s(const %s::%s&);\n" % (scope, raise_op, ns, name))
    return "".join(out)


def outputs(model):
    return ["schema/errors/Messages.gen.inc", "schema/errors/MessageInstances.gen.inc"]


def generate(outdir, model, write):
    write("schema/errors/Messages.gen.inc", header())
    write("schema/errors/MessageInstances.gen.inc", instances())
