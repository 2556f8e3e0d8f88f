#!/usr/bin/env python3
"""The generator's checks of codegen/table.py: each broken table is refused
with a message that names the row at fault; the real table passes."""

import copy
import os
import sys
import types
import unittest

CODEGEN = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "codegen")
sys.path.insert(0, CODEGEN)

import model  # noqa: E402
import table  # noqa: E402


def table_with(change):
    """A copy of the table module with `change(t)` applied to the copy."""
    t = types.SimpleNamespace(**{k: copy.deepcopy(v) for k, v in vars(table).items() if k.isupper()})
    change(t)
    return t


def set_prop(cls, index, row):
    def change(t):
        for i, c in enumerate(t.CLASSES):
            if c[0] == cls:
                props = list(c[2])
                props[index] = row
                t.CLASSES[i] = (c[0], c[1], props)
    return change


class TableChecks(unittest.TestCase):
    def test_the_table_passes(self):
        m = model.Model(table)
        self.assertEqual(len(m.handles()), 6 + sum(1 + len(c.props) for c in m.commands) + len(m.tests))

    def test_broken_tables_are_refused_naming_the_row(self):
        seq = "057d389c-9f6e-3906-a44f-4e6bd771c95f"  # AutoGroup.nodes
        cases = [
            ("out of order", lambda t: t.CLASSES.insert(0, ("Zeta", "00000000-0000-4000-8000-000000000001", [])),
             ["Zeta", "alphabetical"]),
            ("class twice", lambda t: t.CLASSES.insert(1, t.CLASSES[0]), ["AutoGroup", "already defined"]),
            ("property twice", set_prop("AutoGroup", 1, ("numGroups", "uuid_seq", "00000000-0000-4000-8000-00000000000a")),
             ["AutoGroup", "numGroups", "twice"]),
            ("base property hidden", set_prop("AutoGroup", 0, ("delta", "uint64", "00000000-0000-4000-8000-00000000000b")),
             ["AutoGroup", "delta", "base command"]),
            ("UUID twice", set_prop("BindEvent", 1, ("nodes", "uuid_seq", seq)), ["BindEvent.nodes", seq, "AutoGroup.nodes"]),
            ("malformed UUID", set_prop("AutoGroup", 0, ("numGroups", "uint64", "E83FF247-59fb-33d3-a49e-213f69aea37b")),
             ["AutoGroup.numGroups", "UUID"]),
            ("unknown kind", set_prop("AutoGroup", 0, ("numGroups", "int64", "e83ff247-59fb-33d3-a49e-213f69aea37b")),
             ["AutoGroup", "numGroups", "unknown kind 'int64'"]),
            ("unknown enum", set_prop("AutoGroup", 0, ("numGroups", "enum:Colour", "e83ff247-59fb-33d3-a49e-213f69aea37b")),
             ["AutoGroup", "'Colour'", "enum"]),
            ("struct as enum", set_prop("AutoGroup", 0, ("numGroups", "enum:SubsystemParams", "e83ff247-59fb-33d3-a49e-213f69aea37b")),
             ["AutoGroup", "'SubsystemParams'"]),
            ("missing argument", set_prop("AutoGroup", 0, ("numGroups", "struct", "e83ff247-59fb-33d3-a49e-213f69aea37b")),
             ["AutoGroup", "needs a type argument"]),
            ("default on a UUID", set_prop("AutoGroup", 0, ("numGroups", "uuid", "e83ff247-59fb-33d3-a49e-213f69aea37b", "Auto")),
             ["AutoGroup", "numGroups", "default"]),
            ("two contained lists",
             lambda t: t.CLASSES[5][2].append(("more", "command_seq", "00000000-0000-4000-8000-00000000000c")),
             ["CompositeCommand", "more", "one property of kind command_seq"]),
        ]
        for label, change, words in cases:
            with self.subTest(label):
                broken = table_with(change)
                with self.assertRaises(model.TableError) as raised:
                    model.Model(broken)
                for w in words:
                    self.assertIn(w, str(raised.exception))


if __name__ == "__main__":
    unittest.main()
