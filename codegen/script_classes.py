"""The scripting classes: one class information per command class, with its
constructor and, for a class that contains commands, "createIntoCommands";
one header and one source per class, and the family's list of registrations.

Each class is its table row spelled out: the class information XWrapper, its
nested Construct, the steps of its initializeClass (one property record per own
property, single values first, each in schema order) and registerXWrapper. The
behaviour is written once, in bindings/ScriptClass.hpp; the accessor functions
the records hold are the accessors family's (codegen/script_accessors.py).
"""

import element_classes
import script_accessors
from emit import HEADER, row_comment


class ScriptClass:
    def __init__(self, cls):
        self.cls = cls
        self.name = cls.name
        self.wrapper = cls.name + "Wrapper"
        self.namespace = cls.namespace + "::ki"
        sub = "test/" if cls.test else ""
        self.path = "bindings/%s%s.gen" % (sub, self.wrapper)
        self.element_header = element_classes.ClassView(cls).path + ".hpp"
        # The accessor functions in the order the class defines its records: the
        # single values, then the collections, each in schema order.
        self.accessors = script_accessors.View(cls)
        self.contains_commands = any(p.base == "command_seq" for p in cls.props)


def header(v):
    out = [HEADER, "// The scripting class \"%s\": its class information and constructor.\n" % v.cls.dotted,
           "#pragma once\n\n#include \"bindings/ScriptClass.hpp\"\n#include \"%s\"\n\n" % v.element_header]
    out.append("namespace %s {\n\n" % v.namespace)
    out.append("/// The class information of \"%s\".\n" % v.cls.dotted)
    out.append("class QORV_VD_COMMAND_API %s final : public rz::zero::ki::RZ0WrapperInfo<%s> {\npublic:\n"
               % (v.wrapper, v.name))
    out.append("    static constexpr const char* kName = \"%s\";\n" % v.name)
    out.append("    static constexpr const char* kQualifiedName = \"%s\";\n\n" % v.cls.dotted)
    out.append("""    /// The constructor "%s" (model opt_init opt_uuid).
    class Construct final : public xobs::factory::XobsMethod {
    public:
        explicit Construct(const char* name) : XobsMethod(name, 0, "") {}
        void invoke(void* client, std::int32_t& resultCount, hqArray** results, std::int32_t argumentCount,
                    hqArray* const* arguments) override;
    };
""" % v.name)
    if v.contains_commands:
        out.append("""
    /// "createIntoCommands": a new command created into this composite's list.
    class CreateIntoCommands final : public xobs::factory::XobsMethod {
    public:
        CreateIntoCommands() : XobsMethod("createIntoCommands", 0, "") {}
        void invoke(void* client, std::int32_t& resultCount, hqArray** results, std::int32_t argumentCount,
                    hqArray* const* arguments) override {
            ::qorv::vd::command::ki::invokeCreateIntoCommands(client, resultCount, results, argumentCount, arguments);
        }
    };
""")
    out.append("""
    %(w)s() : RZ0WrapperInfo(kName, kQualifiedName) {}

    void initializeClass(xobs::XOBClass* definer) override;
    bool isHidden() const override { return true; }
    bool isAbstract() const override { return false; }
};

/// Hands a new class information of "%(d)s" to the package.
QORV_VD_COMMAND_API void register%(w)s(xobs::XOBPackage* package);
""" % {"w": v.wrapper, "d": v.cls.dotted})
    out.append("\n}  // namespace %s\n" % v.namespace)
    return "".join(out)


def source(v):
    out = [HEADER, "#include \"%s.hpp\"\n\n" % v.path]
    if v.cls.props:
        out.append("#include \"%s.hpp\"\n\n" % v.accessors.path)
    out.append("namespace %s {\n\n" % v.namespace)
    out.append("""void %(w)s::Construct::invoke(void*, std::int32_t&, hqArray** results, std::int32_t argumentCount,
                                 hqArray* const* arguments) {
    ::qorv::vd::command::ki::detail::construct<%(n)s>(argumentCount, arguments, results);
}

void %(w)s::initializeClass(xobs::XOBClass* definer) {
    ::qorv::vd::command::ki::detail::ClassDefinition<%(n)s> definition(definer, kName,
                                                                    std::type_identity<Construct>());
""" % {"w": v.wrapper, "n": v.name})
    for a in v.accessors.accessors:
        out.append(row_comment(a.prop.row_text(), "    "))
        if a.writable:
            out.append("    definition.property<%s>(\"%s\", &scriptGet%s, &scriptSet%s);\n" % (a.t, a.name, a.upper, a.upper))
        else:
            out.append("    definition.property<%s>(\"%s\", &scriptGet%s);\n" % (a.t, a.name, a.upper))
    if v.contains_commands:
        out.append("    definition.createIntoCommands<CreateIntoCommands>();\n")
    out.append("    definition.staticMetaClass();\n}\n\n")
    out.append("void register%s(xobs::XOBPackage* package) {\n"
               "    ::qorv::vd::command::ki::detail::registerWrapper<%s>(package);\n}\n\n" % (v.wrapper, v.wrapper))
    out.append("}  // namespace %s\n" % v.namespace)
    return "".join(out)


def family_header(views):
    out = [HEADER, "// Every scripting class of the package.\n#pragma once\n\n"]
    out.append("#include \"bindings/ClassRegistration.hpp\"\n")
    for v in views:
        out.append("#include \"%s.hpp\"\n" % v.path)
    return "".join(out)


def registrations(views):
    out = [HEADER, "// The registrations of the scripting classes, in registration order.\n"]
    out.append("#include \"bindings/ScriptClasses.gen.hpp\"\n")
    out.append("\nnamespace qorv::vd::command::ki {\n\nnamespace {\nconstexpr ClassRegistration kRegistrations[] = {\n")
    for v in views:
        out.append("    {\"%s\", &::%s::register%s},\n" % (v.cls.dotted, v.namespace, v.wrapper))
    out.append("};\n}  // namespace\n\n"
               "std::span<const ClassRegistration> classRegistrations() { return kRegistrations; }\n\n"
               "}  // namespace qorv::vd::command::ki\n")
    return "".join(out)


def outputs(model):
    """Paths, relative to the output directory, of every file generate() writes."""
    paths = []
    for v in [ScriptClass(c) for c in model.classes]:
        paths += [v.path + ".hpp", v.path + ".cpp"]
    return paths + ["bindings/ScriptClasses.gen.hpp", "bindings/ScriptClasses.gen.cpp"]


def generate(outdir, model, write):
    views = [ScriptClass(c) for c in model.classes]
    for v in views:
        write(v.path + ".hpp", header(v))
        write(v.path + ".cpp", source(v))
    write("bindings/ScriptClasses.gen.hpp", family_header(views))
    write("bindings/ScriptClasses.gen.cpp", registrations(views))
