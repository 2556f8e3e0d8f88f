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
        if p.multi:
            out.append("    bool has%s() const;\n" % U)
            out.append("    const %s& get%s() const;\n" % (p.value, U))
            out.append("    %s& get%sMutable();\n" % (p.value, U))
        else:
            out.append("    %s get%s() const noexcept { return m_%s; }\n" % (p.getter_result, U, p.name))
    for p in v.props:
        if not p.multi:
            out.append("    void set%s(%s v);\n" % (upper(p.name), p.param))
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

inline %(n)s::%(n)s(Impl* impl) noexcept : Command(impl) {}
inline %(n)s::Impl* %(n)s::getImpl() const noexcept { return static_cast<Impl*>(m_impl); }

}  // namespace %(ns)s

RZ_ZERO_ELEMENT_SEQUENCE_EXTERN(%(ns)s::%(n)s)
""" % {"n": n, "dotted": v.cls.dotted, "ns": v.namespace})
    return "".join(out)


def source(v):
    n = v.name
    out = [HEADER, "#include \"%s.hpp\"\n\n#include \"commands/detail/Composite.hpp\"\n"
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
        if p.multi:
            proxy = "    detail::refuseProxy(*this);\n" if p.base == "command_seq" else ""
            out.append("bool %s::Impl::has%s() const { return %s::has(m_%s); }\n" % (n, U, p.cpp_kind, p.name))
            out.append("const %s& %s::Impl::get%s() const {\n%s    return detail::owned(m_%s);\n}\n"
                       % (p.value, n, U, proxy, p.name))
            if p.base == "command_seq":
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


def all_header(views):
    out = [HEADER, "// Every command element class of the package.\n#pragma once\n\n"]
    for v in views:
        out.append("#include \"%s.hpp\"\n" % v.path)
    return "".join(out)


def property_list(views):
    out = [HEADER,
           "// X-macro lists of the own properties of every class, in schema order:\n"
           "// QORV_VD_SINGLE_PROPERTY(Class, name, Name, Index, ValueType, KindToken)\n"
           "// QORV_VD_SEQUENCE_PROPERTY(Class, name, Name, Index, KindToken)\n"
           "// Class is namespace-qualified; KindToken is the table's kind (uint64, uuid,\n"
           "// opt_uuid, string, bool, enum, opt_enum, struct, uuid_seq, command_seq).\n"
           "#ifndef QORV_VD_SINGLE_PROPERTY\n#define QORV_VD_SINGLE_PROPERTY(C, n, N, I, T, K)\n#endif\n"
           "#ifndef QORV_VD_SEQUENCE_PROPERTY\n#define QORV_VD_SEQUENCE_PROPERTY(C, n, N, I, K)\n#endif\n"]
    for v in views:
        for p in v.props:
            cls = "%s::%s" % (v.namespace, v.name)
            if p.multi:
                out.append("QORV_VD_SEQUENCE_PROPERTY(%s, %s, %s, %d, %s)\n" % (cls, p.name, upper(p.name), p.index, p.base))
            else:
                out.append("QORV_VD_SINGLE_PROPERTY(%s, %s, %s, %d, %s, %s)\n"
                           % (cls, p.name, upper(p.name), p.index, p.value, p.base))
    out.append("#undef QORV_VD_SINGLE_PROPERTY\n#undef QORV_VD_SEQUENCE_PROPERTY\n")
    return "".join(out)


def outputs(model):
    """Paths, relative to the output directory, of every file generate() writes."""
    views = [ClassView(c) for c in model.classes]
    paths = []
    for v in views:
        paths += [v.path + ".hpp", v.path + ".cpp"]
    return paths + ["commands/Commands.hpp", "commands/CommandProperties.gen.inc"]


def generate(outdir, model, write):
    views = [ClassView(c) for c in model.classes]
    for v in views:
        write(v.path + ".hpp", header(v))
        write(v.path + ".cpp", source(v))
    write("commands/Commands.hpp", all_header(views))
    write("commands/CommandProperties.gen.inc", property_list(views))
