"""The accessor functions of the scripting properties (scriptGetX, scriptSetX),
one source per class.

NOT YET BUILT: every accessor raises "rz0:messages" "NotImplemented" until the
accessors' conversions land.
"""

import script_classes

HEADER = "// Generated from codegen/table.py by codegen/generate.py. Do not edit.\n"


def path(v):
    return v.path.replace("Wrapper.gen", "Accessors.gen")


def source(v):
    out = [HEADER, "#include \"%s.hpp\"\n\n#include \"rz/Error.hpp\"\n\n" % v.path, "namespace %s {\n\n" % v.namespace]
    for p, t, get, set_ in v.accessors():
        out.append("%s %s(%s*) { rz::zero::detail::raise(\"NotImplemented\", {u\"%s\"}); }\n" % (t, get, v.name, get))
        if set_:
            out.append("void %s(%s*, %s) { rz::zero::detail::raise(\"NotImplemented\", {u\"%s\"}); }\n"
                       % (set_, v.name, t, set_))
    out.append("\n}  // namespace %s\n" % v.namespace)
    return "".join(out)


def outputs(classes):
    return [path(v) + ".cpp" for v in map(script_classes.ScriptClass, classes) if v.accessors()]


def generate(outdir, classes, write):
    import os
    for v in map(script_classes.ScriptClass, classes):
        if v.accessors():
            write(os.path.join(outdir, path(v) + ".cpp"), source(v))
