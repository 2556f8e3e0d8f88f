"""What a class that contains commands adds to the pattern, spelled out from
its table row: a class with a property of kind command_seq (the composite
command) destroys what it contains, keeps its list in step with the other end,
creates nested commands from nested builders and creates a command into the
list. The behaviour is written once, in commands/detail/Composite.hpp; every
other class keeps the defaults below.
"""

BUILDER = "rz::zero::ModelElement::Builder"
COMMAND = "diagram::editor::command::Command"


def upper(name):
    return name[0].upper() + name[1:]


def contained(v):
    """The class's contained-command property, or None."""
    for p in v.props:
        if p.base == "command_seq":
            return p
    return None


def impl_members(v):
    p = contained(v)
    if not p:
        return ""
    return """
    /// Creates a command with the wrapped builder in this element's model (under
    /// `uuid`, a fresh one for the nil UUID) and appends it to %(name)s, in one
    /// transaction. Refuses a proxy and a builder that makes no commands before
    /// anything is created.
    %(cmd)s createInto%(U)s(%(cmd)s::BuilderWrapper builder, const boost::uuids::uuid& uuid);
    /// Destroys the contained commands (each with what it contains), then the element.
    void doDestroy(bool first, bool second) override;
    void inverseAdd(const rz::zero::ModelElement& other, const rz::zero::meta::Property& p) override;
    void inverseRemove(const rz::zero::ModelElement& other, const rz::zero::meta::Property& p) override;
    void basicDisassociateAll() override;
""" % {"name": p.name, "U": upper(p.name), "cmd": COMMAND}


def nested_doc(v):
    if contained(v):
        return ("    /// Takes a nested builder of a command class for %s (answering its\n"
                "    /// index); any other stays with the caller (-1).\n" % contained(v).name)
    return "    /// Takes no nested builder: answers -1 and leaves it with the caller.\n"


def builder_members(v):
    p = contained(v)
    if not p:
        return ""
    return """
    /// Appends the builder of a command to create inside the element, taking it
    /// over; an empty one is ignored.
    void doAdd%(U)s(std::unique_ptr<%(b)s> builder);
    /// Deletes every nested builder.
    void doClear%(U)s() { m_%(name)s.clear(); }
    /// The nested builders, in the order given; creating leaves them here.
    const std::vector<std::unique_ptr<%(b)s>>& nestedBuilders() const noexcept { return m_%(name)s; }
""" % {"U": upper(p.name), "name": p.name, "b": BUILDER}


def builder_fields(v):
    p = contained(v)
    if not p:
        return ""
    return "    std::vector<std::unique_ptr<%s>> m_%s;\n" % (BUILDER, p.name)


def traits(v):
    p = contained(v)
    if not p:
        return ""
    return "    using Contained = detail::ContainedCommands<Impl, %s, &BuilderImpl::m_%s>;\n" % (p.name, p.name)


def destructor_step(v):
    if contained(v):
        return "    Traits::Contained::releaseContents(*this);\n"
    return ""


def cascade_definition(v):
    n = v.name
    if contained(v):
        return ("void %s::Impl::cascadeCreation(BuilderImpl& builder) { Traits::Contained::cascadeCreation(*this, builder); }\n"
                % n)
    return "void %s::Impl::cascadeCreation(BuilderImpl& builder) { CommandImpl::cascadeCreation(builder.base()); }\n" % n


def nested_definition(v):
    n = v.name
    if contained(v):
        return """std::int64_t %(n)s::Impl::BuilderImpl::doSetOrAdd(const rz::zero::meta::Property& p,
                                                   std::unique_ptr<%(b)s>& b) {
    return Traits::Contained::doSetOrAdd(*this, p, b);
}
""" % {"n": n, "b": BUILDER}
    return """std::int64_t %(n)s::Impl::BuilderImpl::doSetOrAdd(const rz::zero::meta::Property&,
                                                   std::unique_ptr<%(b)s>&) {
    return -1;
}
""" % {"n": n, "b": BUILDER}


def definitions(v):
    p = contained(v)
    if not p:
        return ""
    return """%(cmd)s %(n)s::Impl::createInto%(U)s(%(cmd)s::BuilderWrapper builder, const boost::uuids::uuid& uuid) {
    return Traits::Contained::createInto(*this, builder.builder(), uuid);
}

void %(n)s::Impl::doDestroy(bool first, bool second) { Traits::Contained::doDestroy(*this, first, second); }

void %(n)s::Impl::inverseAdd(const rz::zero::ModelElement& other, const rz::zero::meta::Property& p) {
    if (!Traits::Contained::inverseAdd(*this, other, p)) CommandImpl::inverseAdd(other, p);
}

void %(n)s::Impl::inverseRemove(const rz::zero::ModelElement& other, const rz::zero::meta::Property& p) {
    if (!Traits::Contained::inverseRemove(*this, other, p)) CommandImpl::inverseRemove(other, p);
}

void %(n)s::Impl::basicDisassociateAll() { Traits::Contained::basicDisassociateAll(*this); }

void %(n)s::Impl::BuilderImpl::doAdd%(U)s(std::unique_ptr<%(b)s> builder) {
    if (builder) m_%(name)s.push_back(std::move(builder));
}

""" % {"n": v.name, "U": upper(p.name), "name": p.name, "cmd": COMMAND, "b": BUILDER}
