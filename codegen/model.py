"""The command package as the generators see it: table.py checked and read into
classes with their properties, kinds and indices, and the schema singleton's
handle table in entry order.

load() checks every row first and raises TableError naming the row at fault.
"""

import re

import kinds

UUID_RE = re.compile(r"^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$")
NAME_RE = re.compile(r"^[A-Za-z][A-Za-z0-9]*$")


class TableError(Exception):
    pass


def cpp_scope(dotted):
    return "::" + dotted.replace(".", "::")


class ValueType:
    """An imported enumeration or value struct of table.VALUE_TYPES."""

    def __init__(self, row):
        self.name, self.category, self.package = row
        self.dotted = self.package + "." + self.name
        self.cpp = cpp_scope(self.dotted)


class Prop:
    """One property: its row, its kind, its index and its handle member."""

    def __init__(self, cls, index, name, kind_text, uuid, default_text, value_types):
        self.cls = cls
        self.index = index
        self.name = name
        self.kind_text = kind_text
        self.uuid = uuid
        self.default_text = default_text
        base, _, arg = kind_text.partition(":")
        self.kind = kinds.KINDS[base]
        self.base = base
        self.arg = value_types[arg] if arg else None
        T = self.arg.cpp if self.arg else ""
        self.multiplicity = self.kind.multiplicity
        self.multi = self.kind.multi
        self.single = self.kind.single
        self.unique = self.kind.unique
        self.containment = self.kind.containment
        self.optional = self.kind.optional
        self.has_default = self.kind.default is not None
        self.type_name = self.kind.type_name or self.arg.dotted
        self.cpp_kind = self.kind.cpp_kind.replace("{T}", T)
        self.value = self.kind.value.replace("{T}", T)
        self.by_value = self.kind.by_value
        self.term = self.kind.term
        self.term_value = self.kind.term_value.replace("{T}", T)
        self.member = "m_%s_%s" % (cls.name, name) if cls else None
        self.upper = name[0].upper() + name[1:]
        # The element field: the value itself, or the owning pointer of a collection.
        self.field = "std::unique_ptr<%s>" % self.value if self.multi else self.value
        self.param = self.value if self.by_value else "const %s&" % self.value
        self.getter_result = self.value if self.by_value else "const %s&" % self.value
        if self.kind.builder_value == "uuids":
            self.builder_field = "std::vector<%s>" % kinds.UUID
        elif self.kind.builder_value == "value":
            self.builder_field = self.value
        else:
            self.builder_field = None

    def row_text(self):
        """The table row, as the comment above the code generated from it."""
        parts = [repr(self.name), repr(self.kind_text), repr(self.uuid)]
        if self.default_text:
            parts.append(repr(self.default_text))
        return "(%s)" % ", ".join(parts).replace("'", '"')


class BaseProp:
    """A property of the platform's base command."""

    def __init__(self, index, row, value_types):
        self.index = index
        self.name, kind_text, self.member, self.has_term = row
        base, _, arg = kind_text.partition(":")
        kind = kinds.KINDS[base]
        T = value_types[arg].cpp if arg else ""
        self.value = kind.value.replace("{T}", T)


class Cls:
    def __init__(self, model, row, test):
        self.name, self.uuid, rows = row
        self.model = model
        self.test = test
        self.package = model.test_package if test else model.package
        self.dotted = self.package + "." + self.name
        self.namespace = self.package.replace(".", "::")
        self.scoped = self.namespace + "::" + self.name
        self.member = "m_" + self.name
        first = len(model.base_props)
        self.props = [Prop(self, first + i, r[0], r[1], r[2], r[3] if len(r) > 3 else None, model.value_types)
                      for i, r in enumerate(rows)]
        self.property_count = first + len(self.props)
        self.has_collection = any(p.multi for p in self.props)

    def row_text(self):
        return '("%s", "%s")' % (self.name, self.uuid)


class Model:
    """The checked table: command classes, test classes and the handle table."""

    def __init__(self, table):
        check(table)
        self.package = table.PACKAGE
        self.test_package = table.TEST_PACKAGE
        self.root_uuid = table.ROOT_UUID
        self.value_types = {r[0]: ValueType(r) for r in table.VALUE_TYPES}
        self.base_class = table.BASE_COMMAND[0]
        self.base_props = [BaseProp(i, r, self.value_types) for i, r in enumerate(table.BASE_COMMAND[1])]
        self.commands = [Cls(self, r, False) for r in table.CLASSES]
        self.tests = [Cls(self, r, True) for r in table.TEST_CLASSES]
        self.classes = self.commands + self.tests

    def handles(self):
        """The schema singleton's handle table in entry order: (C++ type, member)."""
        pkg, cls, prop = "rz::zero::meta::Package", "rz::zero::meta::Class", "rz::zero::meta::Property"
        out = [(pkg, "m_root"), (pkg, "m_qorv"), (pkg, "m_qorv_vd"), (pkg, "m_qorv_vd_command")]
        for c in self.commands:
            out.append((cls, c.member))
            out += [(prop, p.member) for p in c.props]
        out += [("rz::zero::meta::PrimitiveType", "m_UInteger64"), (pkg, "m_qorv_vd_command_test")]
        out += [(cls, c.member) for c in self.tests]
        return out


def load():
    import table
    return Model(table)


def check(table):
    """Raises TableError naming the first row that breaks a rule of the table."""
    value_types = {}
    for row in table.VALUE_TYPES:
        if len(row) != 3 or row[1] not in ("enum", "struct"):
            raise TableError("VALUE_TYPES row %r: expected (name, \"enum\" or \"struct\", package)" % (row,))
        if row[0] in value_types:
            raise TableError("VALUE_TYPES row %r: type %s listed twice" % (row, row[0]))
        value_types[row[0]] = row[1]
    if not UUID_RE.match(table.ROOT_UUID):
        raise TableError("ROOT_UUID %r is not a lower-case UUID text" % table.ROOT_UUID)
    uuids = {table.ROOT_UUID: "ROOT_UUID"}

    def check_kind(where, kind_text, default_text=None):
        base, colon, arg = kind_text.partition(":")
        kind = kinds.KINDS.get(base)
        if kind is None:
            raise TableError("%s: unknown kind %r (known: %s)" % (where, kind_text, ", ".join(kinds.KINDS)))
        if kind.arg and (not colon or not arg):
            raise TableError("%s: kind %s needs a type argument (%s:T)" % (where, base, base))
        if not kind.arg and colon:
            raise TableError("%s: kind %s takes no type argument" % (where, base))
        if kind.arg and value_types.get(arg) != kind.arg:
            known = ", ".join(n for n, c in value_types.items() if c == kind.arg)
            raise TableError("%s: %r is not a known %s (known: %s)" % (where, arg, kind.arg, known))
        if default_text is not None:
            if kind.default != "literal":
                raise TableError("%s: a default text is allowed only on an enumeration" % where)
            if not NAME_RE.match(default_text):
                raise TableError("%s: default %r is not a literal name" % (where, default_text))

    def check_uuid(where, uuid):
        if not isinstance(uuid, str) or not UUID_RE.match(uuid):
            raise TableError("%s: %r is not a lower-case UUID text" % (where, uuid))
        if uuid in uuids:
            raise TableError("%s: UUID %s already used by %s" % (where, uuid, uuids[uuid]))
        uuids[uuid] = where

    base_names = set()
    for row in table.BASE_COMMAND[1]:
        where = "BASE_COMMAND row %r" % (row,)
        if len(row) != 4:
            raise TableError("%s: expected (name, kind, member, has term)" % where)
        check_kind(where, row[1])
        base_names.add(row[0])

    class_names = {}
    for list_name, rows in (("CLASSES", table.CLASSES), ("TEST_CLASSES", table.TEST_CLASSES)):
        previous = None
        for row in rows:
            where = "%s row %r" % (list_name, row[:2])
            if len(row) != 3 or not isinstance(row[2], list):
                raise TableError("%s: expected (name, uuid, [properties])" % where)
            name = row[0]
            if not NAME_RE.match(name) or not name[0].isupper():
                raise TableError("%s: class name %r is not an UpperCamel identifier" % (where, name))
            if name in class_names:
                raise TableError("%s: class %s already defined in %s" % (where, name, class_names[name]))
            class_names[name] = list_name
            if previous is not None and name < previous:
                raise TableError("%s: %s is out of alphabetical order (after %s)" % (where, name, previous))
            previous = name
            check_uuid("class %s" % name, row[1])
            prop_names = set()
            contained = None
            for prop in row[2]:
                pwhere = "class %s, property row %r" % (name, prop)
                if len(prop) not in (3, 4):
                    raise TableError("%s: expected (name, kind, uuid[, default text])" % pwhere)
                if not NAME_RE.match(prop[0]) or not prop[0][0].islower():
                    raise TableError("%s: property name %r is not a lowerCamel identifier" % (pwhere, prop[0]))
                if prop[0] in prop_names:
                    raise TableError("%s: property %s defined twice" % (pwhere, prop[0]))
                if prop[0] in base_names:
                    raise TableError("%s: property %s hides the base command's" % (pwhere, prop[0]))
                prop_names.add(prop[0])
                check_kind(pwhere, prop[1], prop[3] if len(prop) > 3 else None)
                if kinds.KINDS[prop[1].partition(":")[0]].containment:
                    if contained:
                        raise TableError("%s: a class has at most one property of kind command_seq (%s is one)"
                                         % (pwhere, contained))
                    contained = prop[0]
                check_uuid("%s.%s" % (name, prop[0]), prop[2])
