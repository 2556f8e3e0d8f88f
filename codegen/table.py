"""The command package: every class and property, in schema order.

This table is the single source of the package's schema contents, element
classes, builders, storages, query terms and scripting classes. To add a
command class, add a row here; the generator does the rest.

Property kinds:
  uint64      unsigned 64-bit integer              [1]
  uuid        UUID                                  [1]
  opt_uuid    optional UUID                         [0..1]
  string      UTF-16 string                         [1]
  bool        boolean                               [1]
  enum:T      32-bit enumeration T of VALUE_TYPES   [1]
  opt_enum:T  optional enumeration T                [0..1]
  struct:T    value struct T of VALUE_TYPES         [1]
  uuid_seq    ordered sequence of UUIDs             [0..*]
  command_seq contained sequence of commands        [0..*]
What each kind means in C++ and in the schema is in kinds.py.

Rows are checked by the generator (model.py): classes in alphabetical order,
unique names, well-formed and unique UUIDs, known kinds and type arguments, and
default texts only on enumerations (the name of a literal).
"""

PACKAGE = "qorv.vd.command"
TEST_PACKAGE = "qorv.vd.command.test"
ROOT_UUID = "e1d6e549-4dd6-39e2-ad5c-1c37c0dbe81d"

# The imported enumerations and value structs the properties use:
# (name, "enum" or "struct", package). The C++ type is the name in the
# package's namespace.
VALUE_TYPES = [
    ("CommandSource", "enum", "diagram.editor.command"),
    ("ConnectionSpec", "enum", "qorv.vd.core"),
    ("EventScope", "enum", "qorv.vd.core"),
    ("SubsystemParams", "struct", "qorv.vd.modelHierarchy"),
    ("ModelBlockParams", "struct", "qorv.vd.modelHierarchy"),
    ("AnonymousBlockParams", "struct", "qorv.vd.modelHierarchy"),
]

# The base command every class derives from, as the platform defines it: its
# properties take indices 0, 1, ... in this order, and a class's own follow.
# (name, kind, member of MetaPackageDiagramRegistry, has a query term here).
BASE_COMMAND = ("diagram.editor.command.Command", [
    ("commandSource", "enum:CommandSource", "m_Command_commandSource", True),
    ("description", "string", "m_Command_description", True),
    ("delta", "string", "m_Command_delta", True),
    ("mergeable", "bool", "m_Command_mergeable", False),
    ("timestamp", "uint64", "m_Command_timestamp", False),
])

# (name, kind, uuid[, default text]).  A default text is the name of an
# enumeration literal recorded in the schema; it is not applied to elements.
CLASSES = [
    ("AutoGroup", "41ad0e4c-c24a-3b72-945d-e8e005078bd4", [
        ("numGroups", "uint64", "e83ff247-59fb-33d3-a49e-213f69aea37b"),
        ("nodes", "uuid_seq", "057d389c-9f6e-3906-a44f-4e6bd771c95f"),
        ("parent", "opt_uuid", "cc0c0a99-1978-3925-8f54-b9557ee1767d"),
    ]),
    ("BindEvent", "455b49be-7d0e-3085-b615-b4fe02112f81", [
        ("event", "uuid", "63f321bd-78cc-36e5-b5a7-3e5cc7e90a4e"),
        ("nodes", "uuid_seq", "9af5cd68-d1d2-3503-bace-c0b1a520c4d7"),
    ]),
    ("ChangeConnectionSpec", "0e8ea17f-0eab-38de-9cd0-9ad529770c83", [
        ("edges", "uuid_seq", "36547b16-a47b-3562-aced-e7afdcff8b41"),
        ("spec", "enum:ConnectionSpec", "9a83bfb5-351c-368c-b37a-e87f31dc29a1", "Auto"),
    ]),
    ("ChangeTrigger", "6d950133-267d-30c8-a813-a6e81391dd6f", [
        ("node", "uuid", "6af2307f-e2b7-3a00-9bdf-7696f24f9c8e"),
        ("trigger", "string", "e91c88d2-b249-3dd1-beb3-bf63e66d9cf0"),
    ]),
    ("CollapseGroup", "4be7db8d-7028-31eb-9ebf-57c2c8993bc7", [
        ("group", "uuid", "0925d1b5-b459-3887-8d8e-ed71c9f677a5"),
    ]),
    ("CompositeCommand", "69ef5660-1e9b-3505-a15f-28ff73490c6b", [
        ("commands", "command_seq", "acb73da1-e59b-3c8c-ae19-c1d5022f8353"),
    ]),
    ("ConfigureModel", "52adca33-1764-3838-93fc-690276df8392", []),
    ("CreateEvent", "8b897ae2-667f-3873-a8bc-351966f41961", [
        ("scope", "opt_enum:EventScope", "3c17679a-a527-32d6-b6b4-52578324c424"),
    ]),
    ("CreateGroup", "532d47f0-ff5e-332c-86fb-c727ecd93c6e", [
        ("nodes", "uuid_seq", "7ccea41f-0701-3959-a7f3-7ff701ab1e19"),
        ("parent", "opt_uuid", "4c1a539b-4295-361c-affe-4181cfbfcbbf"),
    ]),
    ("CreatePrototype", "a5891117-b18d-370f-9e67-74513d015b6e", [
        ("parent", "uuid", "edfffa8a-c6c3-3bb7-beba-0a8892563117"),
        ("params", "struct:SubsystemParams", "da743900-067f-3705-a191-d21a607e366e"),
    ]),
    ("DeleteEvents", "91273814-c4ce-32d2-a8c2-e93cba837afd", [
        ("events", "uuid_seq", "3e7de414-b365-3f8c-adc8-1af303b24f60"),
    ]),
    ("DeleteGroup", "a3387d2b-5fee-3a1b-9601-0f14f129e4fc", [
        ("groups", "uuid_seq", "f79e5f4b-092b-3c59-a9a8-f5caa3a2395c"),
    ]),
    ("DeletePrototype", "996af295-ab57-371c-80dd-9323fadf98cc", [
        ("node", "uuid", "b9194778-8fd0-3b22-b98e-0aae42a7f331"),
    ]),
    ("ExpandGroup", "b2189e72-0ba2-3703-b38c-3e344a8aace3", [
        ("group", "uuid", "b33d6ca3-621c-3292-b95a-36e37a54fd5d"),
    ]),
    ("LayoutGraph", "e4f26ffa-fbcc-33c7-862a-48011aedbed0", [
        ("graphs", "uuid_seq", "474843d6-f44a-3dec-94ec-3bca2f12fdc1"),
    ]),
    ("RelocateNodes", "6a4fe9d1-3c23-327c-8416-98ef340673b0", [
        ("nodes", "uuid_seq", "ae01761d-57f1-312c-bf7f-ff656004bb9f"),
        ("parent", "uuid", "976f2df3-7d38-392c-af95-8583fe71dad8"),
    ]),
    ("RenameEvent", "53b68b1b-8e71-3b68-ad31-571d420f3ae6", [
        ("event", "uuid", "fa8593da-7792-3cfb-8a53-59c4bbca9976"),
        ("name", "string", "37af643c-b3b1-3bbe-a487-8187608b328c"),
    ]),
    ("RenameGroup", "c0e45e1e-0c5f-36eb-a71a-897ae5f733e4", [
        ("group", "uuid", "4f2d206b-c0c4-3189-96af-cff0d795f1bd"),
        ("name", "string", "5571e2f6-f4b0-3abd-b2ae-9e42c273199e"),
    ]),
    ("ReorderNodes", "a8543106-d59f-3a11-ba6b-6329a535844e", [
        ("nodes", "uuid_seq", "8673a101-3c88-3133-a83a-7749521aefa4"),
        ("target", "uuid", "854a739b-87b0-35b8-9a29-979b9e6dc46f"),
        ("before", "bool", "f9bc3087-0714-31c9-aed4-54593bf2ac96"),
        ("into", "bool", "24b2a023-f607-3dd4-be0b-e412a7758d66"),
    ]),
    ("UnbindEvent", "d0cdf6d8-e98a-33cf-8558-4ee1de67b88d", [
        ("event", "uuid", "77829f32-79c4-3ca1-b192-f8836961266b"),
        ("nodes", "uuid_seq", "9626c29a-9fe3-3466-aa91-35b644c86efd"),
    ]),
    ("UpdateAnonymousBlock", "0a152549-bc29-3cb1-b544-7546dcf91703", [
        ("node", "uuid", "1dfe91f9-9534-366f-ad0c-0ea33754c1a4"),
        ("params", "struct:AnonymousBlockParams", "9bf99ea8-0b07-3584-8cc0-762ee2e5083d"),
    ]),
    ("UpdateEventScope", "5659449d-edcc-3785-aa45-2cdc83677e47", [
        ("events", "uuid_seq", "47d76d00-d2f9-3ee3-b19b-cc48e265f975"),
        ("scope", "enum:EventScope", "ea4b88f0-c28f-322f-8f9c-b79709a1d6a8", "Scoped"),
    ]),
    ("UpdateModelBlock", "47821195-68a3-35a9-9dd3-10fbfb37716f", [
        ("node", "uuid", "c875f337-3417-3a16-9a4d-5b7e17c09361"),
        ("params", "struct:ModelBlockParams", "08fa7454-06e1-3080-8ca4-cfcc452ea6ad"),
    ]),
    ("UpdatePrototype", "8fda9e12-8ee4-366f-98de-f7321613994e", [
        ("node", "uuid", "55e110db-759e-3111-ae75-250b4f43959d"),
        ("params", "struct:SubsystemParams", "ada578f5-e52b-3657-8b30-9d53f1155b5a"),
    ]),
    ("UpdateSubsystemBlock", "4df04abe-9fce-32b3-b7eb-8cd726dbdb98", [
        ("node", "uuid", "ff5dfe98-da6f-3abe-abe7-d777cc8013ab"),
        ("params", "struct:SubsystemParams", "8b8db2ce-c69d-3fc0-b491-7af607983ec0"),
    ]),
]

TEST_CLASSES = [
    ("Unknown", "f631cf9c-ac14-3e4b-a57b-72880a0075a7", []),
]
