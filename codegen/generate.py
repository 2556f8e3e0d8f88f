#!/usr/bin/env python3
"""Generates the C++ of the command package from table.py.

Usage:
  generate.py OUTPUT_DIR   writes every generated file under OUTPUT_DIR
  generate.py --outputs    prints the relative path of every file it writes
  generate.py --check      checks the table only

The generator is one table model and a list of families:
- model.py reads table.py, checks every row (naming the row at fault) and
  gives the classes with their properties, indices and kinds; kinds.py says
  once what each property kind means.
- A family is a module with two functions:
    outputs(model) -> [relative path, ...]   every file generate() writes
    generate(outdir, model, write)           writes them with write(path, text),
                                             path relative to OUTPUT_DIR
  `write` formats the text (clang-format, when installed) and touches the file
  only when its content changed. Generated files carry `.gen` in their names
  (a stable public header may include one) and a comment with the table row
  above each group generated from a row.
- To add a family, add its module to FAMILIES below; the build (codegen/
  CMakeLists.txt) takes the outputs from --outputs and compiles every .cpp.
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import emit  # noqa: E402
import model as table_model  # noqa: E402
import boxed_values  # noqa: E402
import element_classes  # noqa: E402
import element_sets  # noqa: E402
import failure_messages  # noqa: E402
import schema_tables  # noqa: E402
import script_accessors  # noqa: E402
import script_classes  # noqa: E402

FAMILIES = [
    failure_messages,
    boxed_values,
    schema_tables,
    element_classes,
    element_sets,
    script_accessors,
    script_classes,
]


def main(argv):
    try:
        model = table_model.load()
    except table_model.TableError as e:
        sys.stderr.write("codegen/table.py: %s\n" % e)
        return 1
    if argv[1:] == ["--check"]:
        return 0
    if argv[1:] == ["--outputs"]:
        for family in FAMILIES:
            for path in family.outputs(model):
                print(path)
        return 0
    if len(argv) != 2 or argv[1].startswith("-"):
        sys.stderr.write(__doc__)
        return 2
    write = emit.Writer(argv[1])
    for family in FAMILIES:
        family.generate(argv[1], model, write)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
