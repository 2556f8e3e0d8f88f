"""The query terms of each command class, spelled out from its table row.

Every class has the base command's terms (the properties table.BASE_COMMAND
marks) and one term per own property whose kind has one (kinds.py): a value
term for the single and optional values other than the value structs, a
relation term for contained commands. Each term exists twice: as a member of the class's terms object
X::Constrainables, attached to one query, and as a static function of the
handle answering a process-wide term attached to the class. The term types and
the handle copies are in commands/detail/QueryTerms.hpp.
"""

REGISTRY = "detail::DiagramRegistry"


class Term:
    """One own term: the property, its value type and optional flag, or a relation."""

    def __init__(self, prop, value, optional, relation=False):
        self.prop = prop
        self.name = prop.name
        self.value = value
        self.optional = optional
        self.relation = relation

    def instance_type(self):
        if self.relation:
            return "detail::InstanceRelationTerm"
        return "detail::InstanceTerm<%s, %s>" % (self.value, "true" if self.optional else "false")

    def class_type(self, cls):
        if self.relation:
            return "detail::ClassRelationTerm<%s>" % cls
        return "detail::ClassTerm<%s, %s, %s>" % (cls, self.value, "true" if self.optional else "false")

    def handle(self):
        return "detail::ownProperty(&MetaPackageQorvCommands::%s)" % self.prop.member


def own_terms(cls):
    """The class's own terms, in schema order: one per property whose kind has
    a term (kinds.py)."""
    terms = []
    for p in cls.props:
        if p.term == "relation":
            terms.append(Term(p, None, False, relation=True))
        elif p.term == "value":
            terms.append(Term(p, p.term_value, p.optional))
    return terms


def base_terms(model):
    """The base command's terms, in its order: (name, value type, registry member)."""
    return [(b.name, b.value, b.member) for b in model.base_props if b.has_term]


def base_class_type(cls, value):
    return "detail::ClassTerm<%s, %s, false>" % (cls, value)


def handle_members(cls):
    """The declarations inside the handle class X."""
    n = cls.name
    out = ["\n    class Constrainables;\n\n",
           "    /// Process-wide query terms of the class's properties: each is built on its\n"
           "    /// first call, answers the same object on every call and lives until the\n"
           "    /// process ends.\n"]
    for name, value, _ in base_terms(cls.model):
        out.append("    static const %s& %s();\n" % (base_class_type(n, value), name))
    for t in own_terms(cls):
        out.append("    static const %s& %s();\n" % (t.class_type(n), t.name))
    return "".join(out)


def constrainables_class(cls):
    """The terms object X::Constrainables, after the handle class."""
    n = cls.name
    out = ["""/// The query terms of %(dotted)s for one query: the base command's terms,
/// then one term per queryable own property, in schema order.
class QORV_VD_COMMAND_API %(n)s::Constrainables : public diagram::editor::command::Command::Constrainables {
public:
    /// The terms for `query`; the class and match mode go to the base part.
    Constrainables(rz::zero::query::AbstractQuery& query, const rz::zero::meta::Class& cls,
                   rz::zero::query::SearchClassMatchMode mode);
    /// The terms for the pair's query and match mode, made for this class.
    explicit Constrainables(const detail::QueryAndMode& queryAndMode);
""" % {"n": n, "dotted": cls.dotted}]
    terms = own_terms(cls)
    if terms:
        out.append("\n")
    for t in terms:
        out.append("    %s %s;\n" % (t.instance_type(), t.name))
    out.append("};\n\n")
    return "".join(out)


def definitions(cls):
    """The terms object's constructors and the static term functions."""
    n = cls.name
    inits = ["diagram::editor::command::Command::Constrainables(query, cls, mode)"]
    for t in own_terms(cls):
        inits.append("%s(detail::attachmentOf(*this), %s)" % (t.name, t.handle()))
    out = ["""%(n)s::Constrainables::Constrainables(rz::zero::query::AbstractQuery& query,
    const rz::zero::meta::Class& cls, rz::zero::query::SearchClassMatchMode mode)
    : %(inits)s {}

%(n)s::Constrainables::Constrainables(const detail::QueryAndMode& queryAndMode)
    : Constrainables(queryAndMode.first, %(n)s::metaClass(), queryAndMode.second) {}

""" % {"n": n, "inits": ",\n      ".join(inits)}]
    # Function-local statics: built once under the compiler's guard (a thread
    # that finds another one building waits; a failed build is retried on the
    # next call) and destroyed at exit. The schemas are built before the guard
    # is taken, so that the registry's lock is never waited for under it.
    for name, value, member in base_terms(cls.model):
        ty = base_class_type(n, value)
        out.append("const %s& %s::%s() {\n    detail::buildSchemas();\n    static const %s term(\n"
                   "        detail::baseProperty(&%s::%s));\n    return term;\n}\n\n" % (ty, n, name, ty, REGISTRY, member))
    for t in own_terms(cls):
        ty = t.class_type(n)
        out.append("const %s& %s::%s() {\n    detail::buildSchemas();\n    static const %s term(\n        %s);\n"
                   "    return term;\n}\n\n" % (ty, n, t.name, ty, t.handle()))
    return "".join(out)
