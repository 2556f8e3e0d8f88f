"""The per-class C++ of the command elements: one header and one source per class.

Each class is its table row spelled out as C++ names: the handle, the
implementation with one field, accessor and setter per own property, the
builder's value part and the builder. The behaviour behind them is written once,
in commands/detail/ (ElementFamily.hpp and PropertyKinds.hpp); every generated
operation is a forward to it, described by the class's list of properties.
"""

import change_storage
import contained_commands
import query_terms

from emit import HEADER, row_comment

UUID = "boost::uuids::uuid"


def upper(name):
    return name[0].upper() + name[1:]


class ClassView:
    def __init__(self, cls):
        self.cls = cls
        self.name = cls.name
        self.props = cls.props
        self.has_collection = cls.has_collection
        self.namespace = cls.namespace
        self.path = ("commands/test/%s" if cls.test else "commands/%s") % cls.name
        self.gen = self.path + ".gen"

    def built(self):
        """Own properties in the order the builder holds and tests them: the
        single values in schema order, then the sequences."""
        singles = [p for p in self.props if not p.multi]
        seqs = [p for p in self.props if p.multi and p.builder_field]
        return singles + seqs


def header(v):
    n = v.name
    out = [HEADER, "// The command element %s: its handle, its implementation with the\n" % v.cls.dotted,
           "// typed accessors of its own properties, and its builder.\n",
           "#pragma once\n\n#include \"commands/detail/CommandClass.hpp\"\n"
           "#include \"commands/detail/QueryTerms.hpp\"\n\n"]
    out.append("namespace %s {\n\n" % v.namespace)
    # Handle.
    out.append("""/// Counted handle of a %(dotted)s element.
class QORV_VD_COMMAND_API %(n)s : public diagram::editor::command::Command {
public:
    class Impl;
    class Builder;
    struct Row;

    %(n)s() noexcept = default;
    /// Takes a new reference on `impl` (when not null).
    explicit %(n)s(Impl* impl) noexcept;
    /// Unchecked view of an element handle as this class.
    explicit %(n)s(const rz::zero::ModelElement& e) noexcept : Command(e) {}

    Impl* getImpl() const noexcept;
    Impl* operator->() const noexcept { return getImpl(); }

    /// The class's meta-class, from the schema singleton (built on first use).
    static const rz::zero::meta::Class& metaClass();
    /// A new element in `model` under `uuid`, announced in a transaction of its own.
    static %(n)s create(const rz::zero::Model& model, const boost::uuids::uuid& uuid);
    /// The address of the class's own identity object: stable, distinct per class.
    static const void* Uuid() noexcept;
%(terms)s};

""" % {"n": n, "dotted": v.cls.dotted, "terms": query_terms.handle_members(v.cls)})
    out.append(query_terms.constrainables_class(v.cls))
    # Implementation.
    out.append("class QORV_VD_COMMAND_API %s::Impl : public diagram::editor::command::Command::Impl {\npublic:\n" % n)
    out.append("    class BuilderImpl;\n    template <class B>\n    using BuilderBase = detail::ClassBuilderBase<B, %s, Impl>;\n" % n)
    out.append("    struct Traits;\n\n")
    out.append("    /// The base command's properties and the class's own.\n")
    out.append("    static constexpr std::uint64_t PROPERTY_COUNT = %d;\n\n" % v.cls.property_count)
    out.append("    Impl(const rz::zero::Model& model, const boost::uuids::uuid& uuid);\n")
    out.append("    Impl(BuilderImpl& builder, const boost::uuids::uuid& uuid);\n")
    out.append("    ~Impl() override;\n")
    out.append("    /// A handle to this element, with a new reference.\n    %s This() const;\n\n" % n)
    for p in v.props:
        U = upper(p.name)
        out.append(row_comment(p.row_text(), "    "))
        if p.multi:
            out.append("    bool has%s() const;\n" % U)
            out.append("    const %s& get%s() const;\n" % (p.value, U))
            out.append("    %s& get%sMutable();\n" % (p.value, U))
        else:
            out.append("    %s get%s() const noexcept { return m_%s; }\n" % (p.getter_result, U, p.name))
            out.append("    void set%s(%s v);\n" % (U, p.param))
    out.append("%s    const rz::zero::meta::Class& getMetaClass() const override;\n" % ("\n" if v.props else ""))
    if v.has_collection:
        out.append("    void invalidate() override;\n")
    if v.props:
        out.append("""    bool hasPropertyValue(const rz::zero::meta::Property& p, const Tag& tag) const override;
    rz::zero::Value getPropertyValue(const rz::zero::meta::Property& p, const Tag& tag) const override;
    void setPropertyValue(const rz::zero::meta::Property& p, const rz::zero::Value& v, const Tag& tag) override;
    rz::zero::meta::Property getPropertyByIndex(std::uint64_t index) const override;
""")
    out.append("    /// Creates what a built element contains.\n    void cascadeCreation(BuilderImpl& builder);\n")
    out.append(change_storage.impl_members(v))
    out.append(contained_commands.impl_members(v))
    if v.props:
        out.append("\nprivate:\n")
        for p in v.props:
            out.append("    %s m_%s{};\n" % (p.field, p.name))
    out.append("};\n\n")
    out.append(change_storage.storage_class(v))
    # Builder value part.
    out.append("/// The class's values in a builder. A typed `doSet`/`doAdd` stores a value without\n"
               "/// recording it as set; `get` answers it only once it was recorded.\n")
    out.append("class QORV_VD_COMMAND_API %s::Impl::BuilderImpl {\npublic:\n" % n)
    out.append("    explicit BuilderImpl(detail::BaseBuilderImpl& base) : m_base(base) {}\n")
    out.append("    BuilderImpl(const BuilderImpl&) = delete;\n    BuilderImpl& operator=(const BuilderImpl&) = delete;\n")
    out.append("    virtual ~BuilderImpl();\n\n")
    out.append("    detail::BaseBuilderImpl& base() const noexcept { return m_base; }\n%s" % ("\n" if v.built() else ""))
    for p in v.built():
        U = upper(p.name)
        out.append(row_comment(p.row_text(), "    "))
        if p.multi:
            out.append("    void doAdd%s(const %s& v) { m_%s.push_back(v); }\n" % (U, UUID, p.name))
            out.append("    void doAdd%s(std::initializer_list<%s> v) { detail::appendAll(m_%s, v); }\n" % (U, UUID, p.name))
            out.append("    void doClear%s() { m_%s.clear(); }\n" % (U, p.name))
        else:
            out.append("    void doSet%s(%s v) { m_%s = v; }\n" % (U, p.param, p.name))
            out.append("    %s get%s() const { return detail::builderValue(m_base, %d, m_%s); }\n"
                       % (p.value, U, p.index, p.name))
    out.append("""
    /// Takes a value of an own property and answers its index, or -1.
    std::int64_t doSetOrAdd(const rz::zero::meta::Property& p, const rz::zero::Value& v);
%s    std::int64_t doSetOrAdd(const rz::zero::meta::Property& p, std::unique_ptr<rz::zero::ModelElement::Builder>& b);
%s
private:
    friend struct Impl::Traits;
    detail::BaseBuilderImpl& m_base;
""" % (contained_commands.nested_doc(v), contained_commands.builder_members(v)))
    for p in v.built():
        out.append("    %s m_%s{};\n" % (p.builder_field, p.name))
    out.append(contained_commands.builder_fields(v))
    out.append("};\n\n")
    # Builder.
    out.append("""/// Builds a %(dotted)s element: values set by property (`setOrAdd`) are recorded
/// as set; `create` makes the element with them.
class QORV_VD_COMMAND_API %(n)s::Builder : public %(n)s::Impl::BuilderBase<%(n)s::Builder> {
public:
    explicit Builder(const rz::zero::Model& model);
    /// A builder without a model; the model is given later (setModel).
    Builder();
    ~Builder() override;
    const rz::zero::meta::Class& getMetaClass() const override;
};

%(row)sinline %(n)s::%(n)s(Impl* impl) noexcept : Command(impl) {}
inline %(n)s::Impl* %(n)s::getImpl() const noexcept { return static_cast<Impl*>(m_impl); }

}  // namespace %(ns)s

RZ_ZERO_ELEMENT_SEQUENCE_EXTERN(%(ns)s::%(n)s)
""" % {"n": n, "dotted": v.cls.dotted, "ns": v.namespace, "row": row_struct(v)})
    return "".join(out)


def source(v):
    n = v.name
    out = [HEADER, "#include \"%s.hpp\"\n\n#include \"collections/sequences/ElementSequenceImpl.hpp\"\n"
           "#include \"commands/detail/Composite.hpp\"\n"
           "#include \"commands/detail/ElementFamily.hpp\"\n#include \"commands/detail/StorageKinds.hpp\"\n\n" % v.path]
    out.append("namespace %s {\n\n" % v.namespace)
    out.append("using CommandImpl = diagram::editor::command::Command::Impl;\n\n")
    # Traits.
    out.append("struct %s::Impl::Traits {\n" % n)
    for p in v.props:
        args = [p.cpp_kind, str(p.index), "&MetaPackageQorvCommands::%s" % p.member, "&Impl::m_%s" % p.name]
        if p.builder_field:
            args.append("&BuilderImpl::m_%s" % p.name)
        out.append("    using %s = detail::Prop<%s>;\n" % (p.name, ", ".join(args)))
    out.append("    using Element = detail::Element<Impl, detail::Properties<%s>>;\n"
               % ", ".join(p.name for p in v.props))
    out.append("    using Values = detail::BuilderValues<BuilderImpl, detail::Properties<%s>>;\n"
               % ", ".join(p.name for p in v.built()))
    out.append(change_storage.traits(v))
    out.append(contained_commands.traits(v))
    out.append("};\n\n")
    out.append("namespace {\n// The class's identity object (X::Uuid()); nothing reads or writes it.\n")
    out.append("unsigned char g_classIdentity = 0;\n}  // namespace\n\n")
    # Handle.
    out.append("""const rz::zero::meta::Class& %(n)s::metaClass() { return MetaPackageQorvCommands::getInstance()->%(member)s; }

%(n)s %(n)s::create(const rz::zero::Model& model, const boost::uuids::uuid& uuid) {
    return detail::createElement<%(n)s, Impl>(model, uuid);
}

const void* %(n)s::Uuid() noexcept { return &g_classIdentity; }

""" % {"n": n, "member": v.cls.member})
    out.append(query_terms.definitions(v.cls))
    # Implementation.
    out.append("""%(n)s::Impl::Impl(const rz::zero::Model& model, const boost::uuids::uuid& uuid) : CommandImpl(model, uuid) {
    Traits::Element::makeCollections(*this);
}

%(n)s::Impl::Impl(BuilderImpl& builder, const boost::uuids::uuid& uuid) : CommandImpl(builder.base(), uuid) {
    Traits::Element::initFromBuilder(*this, builder);
}

%(n)s::Impl::~Impl() {
    // Before anything is released, so that no late reference revives the element.
    markDeleting();
%(release)s}

%(n)s %(n)s::Impl::This() const { return %(n)s(const_cast<Impl*>(this)); }

""" % {"n": n, "release": contained_commands.destructor_step(v)})
    for p in v.props:
        U = upper(p.name)
        out.append(row_comment(p.row_text()))
        if p.multi:
            proxy = "    detail::refuseProxy(*this);\n" if p.containment else ""
            out.append("bool %s::Impl::has%s() const { return %s::has(m_%s); }\n" % (n, U, p.cpp_kind, p.name))
            out.append("const %s& %s::Impl::get%s() const {\n%s    return detail::owned(m_%s);\n}\n"
                       % (p.value, n, U, proxy, p.name))
            if p.containment:
                out.append("%s& %s::Impl::get%sMutable() {\n    get%s();\n    return detail::owned(m_%s);\n}\n"
                           % (p.value, n, U, U, p.name))
            else:
                out.append("%s& %s::Impl::get%sMutable() { return detail::owned(m_%s); }\n"
                           % (p.value, n, U, p.name))
        else:
            out.append("void %s::Impl::set%s(%s v) { detail::setField(*this, m_%s, v, Traits::%s::index); }\n"
                       % (n, U, p.param, p.name, p.name))
    out.append("\nconst rz::zero::meta::Class& %s::Impl::getMetaClass() const { return %s::metaClass(); }\n" % (n, n))
    if v.has_collection:
        out.append("""
void %(n)s::Impl::invalidate() {
    Traits::Element::callInvalidationHook(*this);
    rz::zero::ModelElement::Impl::invalidate();
}
""" % {"n": n})
    if v.props:
        out.append("""
bool %(n)s::Impl::hasPropertyValue(const rz::zero::meta::Property& p, const Tag& tag) const {
    return Traits::Element::hasPropertyValue(*this, p, tag);
}

rz::zero::Value %(n)s::Impl::getPropertyValue(const rz::zero::meta::Property& p, const Tag& tag) const {
    return Traits::Element::getPropertyValue(*this, p, tag);
}

void %(n)s::Impl::setPropertyValue(const rz::zero::meta::Property& p, const rz::zero::Value& v, const Tag& tag) {
    Traits::Element::setPropertyValue(*this, p, v, tag);
}

rz::zero::meta::Property %(n)s::Impl::getPropertyByIndex(std::uint64_t index) const {
    return Traits::Element::getPropertyByIndex(*this, index);
}
""" % {"n": n})
    out.append("\n")
    out.append(change_storage.definitions(v))
    out.append(contained_commands.definitions(v))
    out.append(contained_commands.cascade_definition(v))
    out.append("""
%(n)s::Impl::BuilderImpl::~BuilderImpl() = default;

std::int64_t %(n)s::Impl::BuilderImpl::doSetOrAdd(const rz::zero::meta::Property& p, const rz::zero::Value& v) {
    return Traits::Values::doSetOrAdd(*this, p, v);
}

%(nested)s
%(n)s::Builder::Builder(const rz::zero::Model& model) : %(n)s::Impl::BuilderBase<%(n)s::Builder>(model) {}
%(n)s::Builder::Builder() = default;
%(n)s::Builder::~Builder() = default;
const rz::zero::meta::Class& %(n)s::Builder::getMetaClass() const { return %(n)s::metaClass(); }

}  // namespace %(ns)s

RZ_ZERO_ELEMENT_SEQUENCE_INSTANTIATE(%(ns)s::%(n)s)
""" % {"n": n, "ns": v.namespace, "nested": contained_commands.nested_definition(v)})
    return "".join(out)


def public_header(v):
    """The class's stable include path, for users of the class."""
    return "%s// The command element %s.\n#pragma once\n\n#include \"%s.hpp\"\n" % (HEADER, v.cls.dotted, v.gen)


def row_struct(v):
    """X::Row: the class's table row in C++, for code that walks every class
    and property (tests, other families): names, and per own property its
    kind, index, value type and typed operations."""
    n = v.name
    out = ["/// The table row of %s: its names and its own properties, in schema order.\n" % v.cls.dotted,
           "struct %s::Row {\n" % n,
           "    static constexpr const char* name = \"%s\";\n" % n,
           "    static constexpr const char* dottedName = \"%s\";\n" % v.cls.dotted,
           "    static constexpr const char* scopedName = \"%s\";\n" % v.cls.scoped]
    for p in v.props:
        U = upper(p.name)
        out.append("\n" + row_comment(p.row_text(), "    "))
        out.append("    struct %sProperty {\n" % U)
        out.append("        static constexpr const char* name = \"%s\";\n" % p.name)
        out.append("        static constexpr const char* kind = \"%s\";\n" % p.base)
        out.append("        static constexpr std::uint64_t index = %d;\n" % p.index)
        out.append("        static constexpr bool multi = %s;\n" % ("true" if p.multi else "false"))
        out.append("        using Value = %s;\n" % p.value)
        if p.multi:
            out.append("        static constexpr auto has = &Impl::has%s;\n" % U)
            out.append("        static constexpr auto get = &Impl::get%s;\n" % U)
            out.append("        static constexpr auto getMutable = &Impl::get%sMutable;\n" % U)
        else:
            out.append("        static constexpr auto get = &Impl::get%s;\n" % U)
            out.append("        static constexpr auto set = &Impl::set%s;\n" % U)
            out.append("        static constexpr auto builderSet = &Impl::BuilderImpl::doSet%s;\n" % U)
            out.append("        static constexpr auto builderGet = &Impl::BuilderImpl::get%s;\n" % U)
        if p.term == "value":
            out.append("        static constexpr auto term = &%s::%s;\n" % (n, p.name))
            out.append("        static constexpr auto memberTerm = &Constrainables::%s;\n" % p.name)
        elif p.term == "relation":
            out.append("        static constexpr auto relationTerm = &%s::%s;\n" % (n, p.name))
            out.append("        static constexpr auto memberTerm = &Constrainables::%s;\n" % p.name)
        out.append("    };\n")
    out.append("\n    using Properties = detail::ClassList<%s>;\n};\n\n"
               % ", ".join(upper(p.name) + "Property" for p in v.props))
    return "".join(out)


def all_header(model, views):
    out = [HEADER, "// Every element class of the package, and the class lists in schema order.\n#pragma once\n\n",
           "#include \"commands/detail/ClassList.hpp\"\n"]
    for v in views:
        out.append("#include \"%s.hpp\"\n" % v.path)
    out.append("\nnamespace qorv::vd::command {\n\n")
    out.append("/// The command classes, in schema order.\n")
    out.append("using CommandClasses = detail::ClassList<%s>;\n" % ", ".join("::" + c.scoped for c in model.commands))
    out.append("/// The test classes, in schema order.\n")
    out.append("using TestClasses = detail::ClassList<%s>;\n" % ", ".join("::" + c.scoped for c in model.tests))
    out.append("/// Every class, in registration order: the command classes, then the test classes.\n")
    out.append("using AllClasses = detail::ClassList<%s>;\n\n" % ", ".join("::" + c.scoped for c in model.classes))
    out.append("}  // namespace qorv::vd::command\n")
    return "".join(out)


def outputs(model):
    """Paths, relative to the output directory, of every file generate() writes."""
    views = [ClassView(c) for c in model.classes]
    paths = []
    for v in views:
        paths += [v.path + ".hpp", v.gen + ".hpp", v.gen + ".cpp"]
    return paths + ["commands/Commands.hpp", "commands/Commands.gen.hpp"]


def generate(outdir, model, write):
    views = [ClassView(c) for c in model.classes]
    for v in views:
        write(v.path + ".hpp", public_header(v))
        write(v.gen + ".hpp", header(v))
        write(v.gen + ".cpp", source(v))
    write("commands/Commands.hpp", "%s// Every element class of the package.\n#pragma once\n\n"
          "#include \"commands/Commands.gen.hpp\"\n" % HEADER)
    write("commands/Commands.gen.hpp", all_header(model, views))
