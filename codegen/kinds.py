"""What each property kind of the table means, in one place.

Every family generator reads a property's meaning from here: its multiplicity
in the schema, its schema type name, the C++ types of its element field, its
typed accessors and its builder value, the per-kind behaviour it forwards to
(commands/detail/PropertyKinds.hpp), whether it is unique, whether it has a
query term and of which value type, and which default it may have.

A kind is written `base` or `base:T`, T naming a type of table.VALUE_TYPES
(an enumeration for the enum kinds, a value struct for `struct`).
"""

UUID = "boost::uuids::uuid"


class Kind:
    """The fixed meaning of one kind base; `arg` is filled per property."""

    def __init__(self, base, multiplicity, type_name, cpp_kind, value, by_value=False, arg=None, term=None,
                 optional=False, containment=False, builder_value="value", default=None, term_value=None):
        self.base = base
        # "Single", "Optional" or "Sequence" (rz::zero::ValueFlags).
        self.multiplicity = multiplicity
        # The schema type name; None: the type argument's qualified name.
        self.type_name = type_name
        # The per-kind behaviour, with {T} standing for the type argument's C++ name.
        self.cpp_kind = cpp_kind
        # The C++ type of the value, with {T} as above.
        self.value = value
        # Whether setters take the value by value (else by const reference).
        self.by_value = by_value
        # None, "enum" or "struct": the type argument it requires.
        self.arg = arg
        # None (no query term), "value" (a term of the value type) or "relation".
        self.term = term
        # The value type of a value term (the inner type of an optional).
        self.term_value = term_value or value
        self.optional = optional
        self.containment = containment
        # "value": the builder holds the value; "uuids": a vector of UUIDs;
        # None: the builder holds nothing of it by value (nested builders).
        self.builder_value = builder_value
        # None: no default is recorded; "empty": an empty default, or "literal":
        # an empty default unless the table names an enumeration literal.
        self.default = default

    @property
    def multi(self):
        return self.multiplicity == "Sequence"

    @property
    def single(self):
        return not self.multi

    @property
    def unique(self):
        # Single and optional values are unique; sequences keep the default.
        return self.single


KINDS = {
    k.base: k
    for k in [
        Kind("uint64", "Single", "UInteger64", "detail::UInt64Kind", "std::uint64_t", by_value=True, term="value",
             default="empty"),
        Kind("uuid", "Single", "UUID", "detail::UuidKind", UUID, term="value", default="empty"),
        Kind("opt_uuid", "Optional", "UUID", "detail::OptionalUuidKind", "boost::optional<%s>" % UUID, term="value",
             term_value=UUID, optional=True, default="empty"),
        Kind("string", "Single", "String", "detail::StringKind", "std::u16string", term="value", default="empty"),
        Kind("bool", "Single", "Boolean", "detail::BoolKind", "bool", by_value=True, term="value", default="empty"),
        Kind("enum", "Single", None, "detail::EnumKind<{T}>", "{T}", arg="enum", term="value", default="literal"),
        Kind("opt_enum", "Optional", None, "detail::OptionalEnumKind<{T}>", "boost::optional<{T}>", arg="enum",
             term="value", term_value="{T}", optional=True, default="literal"),
        Kind("struct", "Single", None, "detail::StructKind<{T}>", "{T}", arg="struct"),
        Kind("uuid_seq", "Sequence", "UUID", "detail::UuidSequenceKind", "detail::UuidSequence",
             builder_value="uuids"),
        Kind("command_seq", "Sequence", "diagram.editor.command.Command", "detail::CommandSequenceKind",
             "detail::CommandSequence", term="relation", containment=True, builder_value=None),
    ]
}

# The scalar kinds, for checks that want one property of each.
SCALAR_KINDS = [k for k in KINDS.values() if k.single]
