"""The element sets over each class: one header and one source per class.

The set itself is written once, as templates, in
collections/sets/UnorderedElementSet.hpp. Each class gets the declarations that
its set is instantiated in the library (its header) and that instantiation (its
source); collections/sets/ElementSets.hpp (the stable path) gathers the
headers for the collection factories.
"""

import element_classes

from emit import HEADER, row_comment

# The class templates that make up the set over X, base first.
TEMPLATES = [
    "rz::zero::TypedReferenceCollection<%(x)s, std::unordered_set<%(x)s>>",
    "rz::zero::TypedReferenceCollectionWithProxies<%(x)s, std::unordered_set<%(x)s>>",
    "rz::zero::UnorderedElementSet<%(x)s>",
    "rz::zero::WrapperInterface<rz::zero::UnorderedElementSet<%(x)s>>",
]


def _path(cls):
    sub = "test/" if cls.test else ""
    return "collections/sets/%s%sElementSet.gen" % (sub, cls.name)


def _scoped(cls):
    return "%s::%s" % (cls.namespace, cls.name)


def header(cls):
    x = _scoped(cls)
    lines = [HEADER,
             "// The element set over %s, instantiated once, in the library.\n" % cls.dotted,
             "#pragma once\n\n",
             "#include \"collections/sets/UnorderedElementSet.hpp\"\n",
             "#include \"%s.hpp\"\n" % element_classes.ClassView(cls).path,
             "#include \"schema/Export.hpp\"\n\n",
             row_comment(cls.row_text())]
    for t in TEMPLATES:
        lines.append("extern template class QORV_VD_COMMAND_API %s;\n" % (t % {"x": x}))
    return "".join(lines)


def source(cls):
    x = _scoped(cls)
    lines = [HEADER, "#include \"%s.hpp\"\n\n" % _path(cls), row_comment(cls.row_text())]
    for t in TEMPLATES:
        lines.append("template class %s;\n" % (t % {"x": x}))
    return "".join(lines)


def all_header(classes):
    lines = [HEADER, "// The element set over every class of the package.\n#pragma once\n\n"]
    for c in classes:
        lines.append("#include \"%s.hpp\"\n" % _path(c))
    return "".join(lines)


def public_header():
    """The stable include path of the sets, for users of the library."""
    return "%s// The element sets over every class of the package.\n#pragma once\n\n#include \"%s\"\n" % (
        HEADER, "collections/sets/ElementSets.gen.hpp")


def outputs(model):
    """Paths, relative to the output directory, of every file generate() writes."""
    paths = []
    for c in model.classes:
        paths += [_path(c) + ".hpp", _path(c) + ".cpp"]
    return paths + ["collections/sets/ElementSets.hpp", "collections/sets/ElementSets.gen.hpp"]


def generate(outdir, model, write):
    for c in model.classes:
        write(_path(c) + ".hpp", header(c))
        write(_path(c) + ".cpp", source(c))
    write("collections/sets/ElementSets.hpp", public_header())
    write("collections/sets/ElementSets.gen.hpp", all_header(model.classes))
