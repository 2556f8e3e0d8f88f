// The published schema of qorv.vd.command, written out independently of the
// package table that generates the code: the tests compare the built schema
// (and the example host's listing) with it, so a wrong row in the package
// table shows up as a test failure instead of being copied into the check.
#pragma once

#include "rz/Value.hpp"

#include <cstddef>
#include <cstdint>

namespace expected {

using rz::zero::ValueFlags;

// One row per class of the schema. `entry` ties the row to a slot of the handle table, and the
// slots that follow belong to the class's own properties: AutoGroup at 4 owns 5 to 7, and
// BindEvent comes next at 8.
struct ExpectedClass {
    std::size_t entry;  // position in the schema singleton's handle table
    // Matches `className` in the property rows, which is how a property finds its class; renaming
    // one side alone orphans the other.
    const char* name;
    // The package's dotted name, a dot and `name`. The test class has the longer prefix ending in
    // "command.test", so the prefix cannot be assumed equal for every row.
    const char* dottedName;
    // Lower-case hexadecimal with hyphens; a comparison made on text has to produce the same form.
    const char* uuid;
};

// Tells apart a property with no default, one whose default is empty and one with default text.
// `defaultText` is null for the first two, so the pointer alone cannot distinguish them and this
// kind has to be consulted.
enum class Default { NotSet, Empty, Text };

// One row per property, in the column order of the initialisers below. Two neighbouring bools and
// several string pointers mean that swapped values of the same type still compile, so new rows
// need checking column by column.
struct ExpectedProperty {
    // Slot in the same handle table that the class and package rows use, so a number may appear
    // only once across all of them.
    std::size_t entry;
    // Narrow text, unlike `name` and `typeName`, because it is matched with ExpectedClass::name.
    const char* className;
    const char16_t* name;
    // Position within the class, not in the handle table. Numbering starts at 5 in each class and
    // rises by one, so it equals the property's entry minus the class's entry plus 4: ReorderNodes
    // is entry 49 and its `into` is entry 53, giving 53 - 49 + 4 = 8.
    std::uint64_t index;
    // Single, Optional or Sequence. The Sequence rows are also the ones with `unique` false and no
    // default set.
    ValueFlags multiplicity;
    // True only for CompositeCommand's `commands`; the other rows hold plain values or
    // identifiers.
    bool containment;
    bool unique;
    Default defaultKind;
    // Non-null exactly when `defaultKind` is Text, which holds for two rows: "Auto" for
    // ChangeConnectionSpec's `spec` and "Scoped" for UpdateEventScope's `scope`. Read it only
    // after checking the kind.
    const char16_t* defaultText;
    const char* uuid;
    // UUID, String, Boolean and UInteger64 are written without a package; the other types carry
    // their full dotted name, so a lookup has to cope with both forms.
    const char16_t* typeName;
};

inline constexpr const char* kRootUuid = "e1d6e549-4dd6-39e2-ad5c-1c37c0dbe81d";
// Ends without a slash while the paths below begin with one, so the two parts join by plain
// concatenation.
inline constexpr const char16_t* kSchemaHost = u"http://schemas.qorv.vd";
inline constexpr const char16_t* kRootPath = u"/rz0/QorvCommands/19700101";
// The array takes its length from this list. The schema has three imports, the same number that
// schemaIsComplete in the allocation sweep requires, so a change to the imports touches both
// places.
inline constexpr const char16_t* kImportedPaths[] = {
    u"/rz0/qorv_vd/T5520q_202106150630",
    u"/rz0/qorv_vd_modelHierarchy/T5517q_1804041552",
    u"/rz0/DiagramRegistry/19700101",
};

/// The four sub-packages: entry, name, path after the root URI.
struct ExpectedPackage {
    // The first three packages take slots 1 to 3. The test package comes only at 73, after the
    // command classes, their properties and the UInteger64 slot, so package entries are not
    // contiguous.
    std::size_t entry;
    const char16_t* name;
    // Each path holds the whole dotted package name after a single slash, not one segment per
    // level: `command` has "/qorv.vd.command", not "/qorv/vd/command".
    const char16_t* path;
};
// Listed from the outermost package inwards, each one nested in the row before it, as the growing
// dotted paths show.
inline constexpr ExpectedPackage kExpectedPackages[] = {
    {1, u"qorv", u"/qorv"},
    {2, u"vd", u"/qorv.vd"},
    {3, u"command", u"/qorv.vd.command"},
    {73, u"test", u"/qorv.vd.command.test"},
};

// The slot between the last command property at 71 and the test package at 73. It belongs to a
// type, not to a class, property or package, so no table here has a row for it; a loop over the
// tables has to handle it separately. With it, slots 1 to 74 are filled without gaps: 4 packages,
// 26 classes, 43 properties and this one.
inline constexpr std::size_t kUInteger64Entry = 72;

// The 25 command classes in creation order, then the test class.
inline constexpr ExpectedClass kExpectedClasses[] = {
    {4, "AutoGroup", "qorv.vd.command.AutoGroup", "41ad0e4c-c24a-3b72-945d-e8e005078bd4"},
    {8, "BindEvent", "qorv.vd.command.BindEvent", "455b49be-7d0e-3085-b615-b4fe02112f81"},
    {11, "ChangeConnectionSpec", "qorv.vd.command.ChangeConnectionSpec",
     "0e8ea17f-0eab-38de-9cd0-9ad529770c83"},
    {14, "ChangeTrigger", "qorv.vd.command.ChangeTrigger", "6d950133-267d-30c8-a813-a6e81391dd6f"},
    {17, "CollapseGroup", "qorv.vd.command.CollapseGroup", "4be7db8d-7028-31eb-9ebf-57c2c8993bc7"},
    {19, "CompositeCommand", "qorv.vd.command.CompositeCommand", "69ef5660-1e9b-3505-a15f-28ff73490c6b"},
    {21, "ConfigureModel", "qorv.vd.command.ConfigureModel", "52adca33-1764-3838-93fc-690276df8392"},
    {22, "CreateEvent", "qorv.vd.command.CreateEvent", "8b897ae2-667f-3873-a8bc-351966f41961"},
    {24, "CreateGroup", "qorv.vd.command.CreateGroup", "532d47f0-ff5e-332c-86fb-c727ecd93c6e"},
    {27, "CreatePrototype", "qorv.vd.command.CreatePrototype", "a5891117-b18d-370f-9e67-74513d015b6e"},
    {30, "DeleteEvents", "qorv.vd.command.DeleteEvents", "91273814-c4ce-32d2-a8c2-e93cba837afd"},
    {32, "DeleteGroup", "qorv.vd.command.DeleteGroup", "a3387d2b-5fee-3a1b-9601-0f14f129e4fc"},
    {34, "DeletePrototype", "qorv.vd.command.DeletePrototype", "996af295-ab57-371c-80dd-9323fadf98cc"},
    {36, "ExpandGroup", "qorv.vd.command.ExpandGroup", "b2189e72-0ba2-3703-b38c-3e344a8aace3"},
    {38, "LayoutGraph", "qorv.vd.command.LayoutGraph", "e4f26ffa-fbcc-33c7-862a-48011aedbed0"},
    {40, "RelocateNodes", "qorv.vd.command.RelocateNodes", "6a4fe9d1-3c23-327c-8416-98ef340673b0"},
    {43, "RenameEvent", "qorv.vd.command.RenameEvent", "53b68b1b-8e71-3b68-ad31-571d420f3ae6"},
    {46, "RenameGroup", "qorv.vd.command.RenameGroup", "c0e45e1e-0c5f-36eb-a71a-897ae5f733e4"},
    {49, "ReorderNodes", "qorv.vd.command.ReorderNodes", "a8543106-d59f-3a11-ba6b-6329a535844e"},
    {54, "UnbindEvent", "qorv.vd.command.UnbindEvent", "d0cdf6d8-e98a-33cf-8558-4ee1de67b88d"},
    {57, "UpdateAnonymousBlock", "qorv.vd.command.UpdateAnonymousBlock",
     "0a152549-bc29-3cb1-b544-7546dcf91703"},
    {60, "UpdateEventScope", "qorv.vd.command.UpdateEventScope", "5659449d-edcc-3785-aa45-2cdc83677e47"},
    {63, "UpdateModelBlock", "qorv.vd.command.UpdateModelBlock", "47821195-68a3-35a9-9dd3-10fbfb37716f"},
    {66, "UpdatePrototype", "qorv.vd.command.UpdatePrototype", "8fda9e12-8ee4-366f-98de-f7321613994e"},
    {69, "UpdateSubsystemBlock", "qorv.vd.command.UpdateSubsystemBlock",
     "4df04abe-9fce-32b3-b7eb-8cd726dbdb98"},
    {74, "Unknown", "qorv.vd.command.test.Unknown", "f631cf9c-ac14-3e4b-a57b-72880a0075a7"},
};

// Rows run in ascending entry order, grouped by class. A skipped number is a class's own slot, as
// 8 is between AutoGroup's `parent` at 7 and BindEvent's `event` at 9. ConfigureModel and Unknown
// have no properties and so no rows, which is why 21 and 22 are both missing between 20 and 23.
// Adding a property in the middle shifts each later entry in all the tables, and the indexes of
// the properties after it in the same class.
inline constexpr ExpectedProperty kExpectedProperties[] = {
    {5, "AutoGroup", u"numGroups", 5, ValueFlags::Single, false, true, Default::Empty, nullptr,
     "e83ff247-59fb-33d3-a49e-213f69aea37b", u"UInteger64"},
    {6, "AutoGroup", u"nodes", 6, ValueFlags::Sequence, false, false, Default::NotSet, nullptr,
     "057d389c-9f6e-3906-a44f-4e6bd771c95f", u"UUID"},
    {7, "AutoGroup", u"parent", 7, ValueFlags::Optional, false, true, Default::Empty, nullptr,
     "cc0c0a99-1978-3925-8f54-b9557ee1767d", u"UUID"},
    {9, "BindEvent", u"event", 5, ValueFlags::Single, false, true, Default::Empty, nullptr,
     "63f321bd-78cc-36e5-b5a7-3e5cc7e90a4e", u"UUID"},
    {10, "BindEvent", u"nodes", 6, ValueFlags::Sequence, false, false, Default::NotSet, nullptr,
     "9af5cd68-d1d2-3503-bace-c0b1a520c4d7", u"UUID"},
    {12, "ChangeConnectionSpec", u"edges", 5, ValueFlags::Sequence, false, false, Default::NotSet, nullptr,
     "36547b16-a47b-3562-aced-e7afdcff8b41", u"UUID"},
    {13, "ChangeConnectionSpec", u"spec", 6, ValueFlags::Single, false, true, Default::Text, u"Auto",
     "9a83bfb5-351c-368c-b37a-e87f31dc29a1", u"qorv.vd.core.ConnectionSpec"},
    {15, "ChangeTrigger", u"node", 5, ValueFlags::Single, false, true, Default::Empty, nullptr,
     "6af2307f-e2b7-3a00-9bdf-7696f24f9c8e", u"UUID"},
    {16, "ChangeTrigger", u"trigger", 6, ValueFlags::Single, false, true, Default::Empty, nullptr,
     "e91c88d2-b249-3dd1-beb3-bf63e66d9cf0", u"String"},
    {18, "CollapseGroup", u"group", 5, ValueFlags::Single, false, true, Default::Empty, nullptr,
     "0925d1b5-b459-3887-8d8e-ed71c9f677a5", u"UUID"},
    {20, "CompositeCommand", u"commands", 5, ValueFlags::Sequence, true, false, Default::NotSet, nullptr,
     "acb73da1-e59b-3c8c-ae19-c1d5022f8353", u"diagram.editor.command.Command"},
    {23, "CreateEvent", u"scope", 5, ValueFlags::Optional, false, true, Default::Empty, nullptr,
     "3c17679a-a527-32d6-b6b4-52578324c424", u"qorv.vd.core.EventScope"},
    {25, "CreateGroup", u"nodes", 5, ValueFlags::Sequence, false, false, Default::NotSet, nullptr,
     "7ccea41f-0701-3959-a7f3-7ff701ab1e19", u"UUID"},
    {26, "CreateGroup", u"parent", 6, ValueFlags::Optional, false, true, Default::Empty, nullptr,
     "4c1a539b-4295-361c-affe-4181cfbfcbbf", u"UUID"},
    {28, "CreatePrototype", u"parent", 5, ValueFlags::Single, false, true, Default::Empty, nullptr,
     "edfffa8a-c6c3-3bb7-beba-0a8892563117", u"UUID"},
    {29, "CreatePrototype", u"params", 6, ValueFlags::Single, false, true, Default::NotSet, nullptr,
     "da743900-067f-3705-a191-d21a607e366e", u"qorv.vd.modelHierarchy.SubsystemParams"},
    {31, "DeleteEvents", u"events", 5, ValueFlags::Sequence, false, false, Default::NotSet, nullptr,
     "3e7de414-b365-3f8c-adc8-1af303b24f60", u"UUID"},
    {33, "DeleteGroup", u"groups", 5, ValueFlags::Sequence, false, false, Default::NotSet, nullptr,
     "f79e5f4b-092b-3c59-a9a8-f5caa3a2395c", u"UUID"},
    {35, "DeletePrototype", u"node", 5, ValueFlags::Single, false, true, Default::Empty, nullptr,
     "b9194778-8fd0-3b22-b98e-0aae42a7f331", u"UUID"},
    {37, "ExpandGroup", u"group", 5, ValueFlags::Single, false, true, Default::Empty, nullptr,
     "b33d6ca3-621c-3292-b95a-36e37a54fd5d", u"UUID"},
    {39, "LayoutGraph", u"graphs", 5, ValueFlags::Sequence, false, false, Default::NotSet, nullptr,
     "474843d6-f44a-3dec-94ec-3bca2f12fdc1", u"UUID"},
    {41, "RelocateNodes", u"nodes", 5, ValueFlags::Sequence, false, false, Default::NotSet, nullptr,
     "ae01761d-57f1-312c-bf7f-ff656004bb9f", u"UUID"},
    {42, "RelocateNodes", u"parent", 6, ValueFlags::Single, false, true, Default::Empty, nullptr,
     "976f2df3-7d38-392c-af95-8583fe71dad8", u"UUID"},
    {44, "RenameEvent", u"event", 5, ValueFlags::Single, false, true, Default::Empty, nullptr,
     "fa8593da-7792-3cfb-8a53-59c4bbca9976", u"UUID"},
    {45, "RenameEvent", u"name", 6, ValueFlags::Single, false, true, Default::Empty, nullptr,
     "37af643c-b3b1-3bbe-a487-8187608b328c", u"String"},
    {47, "RenameGroup", u"group", 5, ValueFlags::Single, false, true, Default::Empty, nullptr,
     "4f2d206b-c0c4-3189-96af-cff0d795f1bd", u"UUID"},
    {48, "RenameGroup", u"name", 6, ValueFlags::Single, false, true, Default::Empty, nullptr,
     "5571e2f6-f4b0-3abd-b2ae-9e42c273199e", u"String"},
    {50, "ReorderNodes", u"nodes", 5, ValueFlags::Sequence, false, false, Default::NotSet, nullptr,
     "8673a101-3c88-3133-a83a-7749521aefa4", u"UUID"},
    {51, "ReorderNodes", u"target", 6, ValueFlags::Single, false, true, Default::Empty, nullptr,
     "854a739b-87b0-35b8-9a29-979b9e6dc46f", u"UUID"},
    {52, "ReorderNodes", u"before", 7, ValueFlags::Single, false, true, Default::Empty, nullptr,
     "f9bc3087-0714-31c9-aed4-54593bf2ac96", u"Boolean"},
    {53, "ReorderNodes", u"into", 8, ValueFlags::Single, false, true, Default::Empty, nullptr,
     "24b2a023-f607-3dd4-be0b-e412a7758d66", u"Boolean"},
    {55, "UnbindEvent", u"event", 5, ValueFlags::Single, false, true, Default::Empty, nullptr,
     "77829f32-79c4-3ca1-b192-f8836961266b", u"UUID"},
    {56, "UnbindEvent", u"nodes", 6, ValueFlags::Sequence, false, false, Default::NotSet, nullptr,
     "9626c29a-9fe3-3466-aa91-35b644c86efd", u"UUID"},
    {58, "UpdateAnonymousBlock", u"node", 5, ValueFlags::Single, false, true, Default::Empty, nullptr,
     "1dfe91f9-9534-366f-ad0c-0ea33754c1a4", u"UUID"},
    {59, "UpdateAnonymousBlock", u"params", 6, ValueFlags::Single, false, true, Default::NotSet, nullptr,
     "9bf99ea8-0b07-3584-8cc0-762ee2e5083d", u"qorv.vd.modelHierarchy.AnonymousBlockParams"},
    {61, "UpdateEventScope", u"events", 5, ValueFlags::Sequence, false, false, Default::NotSet, nullptr,
     "47d76d00-d2f9-3ee3-b19b-cc48e265f975", u"UUID"},
    {62, "UpdateEventScope", u"scope", 6, ValueFlags::Single, false, true, Default::Text, u"Scoped",
     "ea4b88f0-c28f-322f-8f9c-b79709a1d6a8", u"qorv.vd.core.EventScope"},
    {64, "UpdateModelBlock", u"node", 5, ValueFlags::Single, false, true, Default::Empty, nullptr,
     "c875f337-3417-3a16-9a4d-5b7e17c09361", u"UUID"},
    {65, "UpdateModelBlock", u"params", 6, ValueFlags::Single, false, true, Default::NotSet, nullptr,
     "08fa7454-06e1-3080-8ca4-cfcc452ea6ad", u"qorv.vd.modelHierarchy.ModelBlockParams"},
    {67, "UpdatePrototype", u"node", 5, ValueFlags::Single, false, true, Default::Empty, nullptr,
     "55e110db-759e-3111-ae75-250b4f43959d", u"UUID"},
    {68, "UpdatePrototype", u"params", 6, ValueFlags::Single, false, true, Default::NotSet, nullptr,
     "ada578f5-e52b-3657-8b30-9d53f1155b5a", u"qorv.vd.modelHierarchy.SubsystemParams"},
    {70, "UpdateSubsystemBlock", u"node", 5, ValueFlags::Single, false, true, Default::Empty, nullptr,
     "ff5dfe98-da6f-3abe-abe7-d777cc8013ab", u"UUID"},
    {71, "UpdateSubsystemBlock", u"params", 6, ValueFlags::Single, false, true, Default::NotSet, nullptr,
     "8b8db2ce-c69d-3fc0-b491-7af607983ec0", u"qorv.vd.modelHierarchy.SubsystemParams"},
};

}  // namespace expected
