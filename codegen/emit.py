"""Writing generated files: the common banner, C++ literals, and a writer that
formats each file with the repository's .clang-format (when clang-format is
installed) and writes it only when its content changed, so that rebuilds stay
incremental.
"""

import os
import shutil
import subprocess

SOURCE_ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

HEADER = "// Generated from codegen/table.py by codegen/generate.py. Do not edit.\n"


def u16(s):
    return 'u"%s"' % s


def row_comment(row_text, indent=""):
    """The comment that shows the table row a generated group comes from."""
    return "%s// table: %s\n" % (indent, row_text)


class Writer:
    """Callable write(relative_path, text) into one output directory."""

    def __init__(self, outdir, format_code=True):
        self.outdir = outdir
        self.clang_format = shutil.which("clang-format") if format_code else None
        self.written = []

    def format(self, path, text):
        if not self.clang_format or not path.endswith((".hpp", ".cpp", ".inc")):
            return text
        # The assumed name places the file in the source tree, so that the
        # repository's .clang-format applies; .inc fragments format as C++.
        assumed = os.path.join(SOURCE_ROOT, "generated", path.replace(".inc", ".hpp"))
        done = subprocess.run([self.clang_format, "--assume-filename=" + assumed], input=text, capture_output=True,
                              text=True)
        return done.stdout if done.returncode == 0 and done.stdout else text

    def __call__(self, path, text):
        full = os.path.join(self.outdir, path)
        text = self.format(path, text)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        if os.path.exists(full):
            with open(full) as f:
                if f.read() == text:
                    return
        with open(full, "w") as f:
            f.write(text)
        self.written.append(path)
