// Query terms of the command classes. Over a model of many commands, every
// static term and every member of a class's terms object finds exactly the
// commands a plain loop over the model finds. Also: which terms each class has,
// of which types and in which order; the terms object's base part; that the
// static terms are built once, are distinct, hold their property until exit and
// are retried after a failed first build; and the composite's relation term.
#include "QuerySupport.hpp"

#include <unistd.h>

#include <cstdlib>
#include <map>
#include <random>
#include <set>

namespace cmdtest {
namespace {

using diagram::editor::command::CommandSource;
using Registry = ::MetaPackageDiagramRegistry;

// ---------------------------------------------------------------------------
// Types.

template <class X, class T, bool B>
using ClassTermOf = const q::ConstrainableWithAttachment<T, q::MetaclassAttachment<X>, B, void>&;
// The same kind of term as a member of a terms object. It is held by value and carries an instance
// attachment, so unlike ClassTermOf its type does not name the class it belongs to.
template <class T, bool B>
using MemberTermOf = q::ConstrainableWithAttachment<T, q::InstanceAttachment, B, void>;

static_assert(
    std::is_same_v<decltype(vc::AutoGroup::numGroups()), ClassTermOf<vc::AutoGroup, unsigned long, false>>);
static_assert(
    std::is_same_v<decltype(vc::AutoGroup::parent()), ClassTermOf<vc::AutoGroup, boost::uuids::uuid, true>>);
static_assert(
    std::is_same_v<decltype(vc::CreateEvent::scope()), ClassTermOf<vc::CreateEvent, core::EventScope, true>>);
static_assert(std::is_same_v<decltype(vc::UpdateEventScope::scope()),
                             ClassTermOf<vc::UpdateEventScope, core::EventScope, false>>);
static_assert(std::is_same_v<decltype(vc::ChangeConnectionSpec::spec()),
                             ClassTermOf<vc::ChangeConnectionSpec, core::ConnectionSpec, false>>);
static_assert(
    std::is_same_v<decltype(vc::ReorderNodes::before()), ClassTermOf<vc::ReorderNodes, bool, false>>);
static_assert(std::is_same_v<decltype(vc::ChangeTrigger::trigger()),
                             ClassTermOf<vc::ChangeTrigger, std::u16string, false>>);
static_assert(std::is_same_v<decltype(vc::test::Unknown::commandSource()),
                             ClassTermOf<vc::test::Unknown, CommandSource, false>>);
static_assert(std::is_same_v<decltype(vc::ConfigureModel::delta()),
                             ClassTermOf<vc::ConfigureModel, std::u16string, false>>);
// A relation term has neither a value type nor an optional flag. Its first parameter is the
// element type, here the base Command, since a composite can hold commands of different classes.
static_assert(std::is_same_v<decltype(vc::CompositeCommand::commands()),
                             const q::ConstrainableRelationWithAttachment<
                                 Command, q::MetaclassAttachment<vc::CompositeCommand>>&>);
static_assert(std::is_same_v<decltype(vc::CompositeCommand::Constrainables::commands),
                             q::ConstrainableRelationWithAttachment<Command, q::InstanceAttachment>>);
static_assert(
    std::is_same_v<decltype(vc::AutoGroup::Constrainables::parent), MemberTermOf<boost::uuids::uuid, true>>);
static_assert(
    std::is_same_v<decltype(vc::CreateEvent::Constrainables::scope), MemberTermOf<core::EventScope, true>>);
static_assert(std::is_same_v<decltype(vc::ReorderNodes::Constrainables::into), MemberTermOf<bool, false>>);
// Equal names in two classes give two types; two properties of one type give one.
static_assert(!std::is_same_v<decltype(vc::AutoGroup::parent()), decltype(vc::CreateGroup::parent())>);
// The types cannot tell name from description, so mixing the two up would still compile. The
// checks of addresses and properties further down are what catches it.
static_assert(std::is_same_v<decltype(vc::RenameEvent::name()), decltype(vc::RenameEvent::description())>);
// The terms object extends the base command's and is not polymorphic.
static_assert(std::is_base_of_v<Command::Constrainables, vc::ReorderNodes::Constrainables>);
// A virtual function first introduced in a terms class would add a hidden pointer, and the size
// sum in HoldsTheBaseTermsThenItsOwnInSchemaOrder would no longer come out.
static_assert(!std::is_polymorphic_v<vc::ReorderNodes::Constrainables>);

// Only an optional property's term can be asked for absence.
template <class Term>
constexpr bool asksAbsence = requires(const Term& t) {
    // Asked inside a template, so a term without isAbsent() makes this false instead of stopping
    // the compilation.
    t.isAbsent();
};
static_assert(asksAbsence<std::remove_cvref_t<decltype(vc::AutoGroup::parent())>>);
static_assert(asksAbsence<decltype(vc::CreateEvent::Constrainables::scope)>);
static_assert(!asksAbsence<std::remove_cvref_t<decltype(vc::AutoGroup::numGroups())>>);
static_assert(!asksAbsence<decltype(vc::UpdateEventScope::Constrainables::scope)>);

// ---------------------------------------------------------------------------
// Which terms each class has.

struct ExpectedTerm {
    const char* name;
    const char* value;  // "relation" for the composite's commands
    bool optional;
};

/// The own terms of every class in schema order, written out independently of
/// the package table.
const std::map<std::string, std::vector<ExpectedTerm>>& expectedTerms() {
    // Built on the first call and shared afterwards. The map sorts the classes itself, so the
    // order of the rows has no effect, but the order inside a row is checked. Classes without
    // terms keep an empty row, which states that they have none and counts towards the 26 rows the
    // test demands.
    static const std::map<std::string, std::vector<ExpectedTerm>> table = {
        {"AutoGroup", {{"numGroups", "unsigned long", false}, {"parent", "uuid", true}}},
        {"BindEvent", {{"event", "uuid", false}}},
        {"ChangeConnectionSpec", {{"spec", "ConnectionSpec", false}}},
        {"ChangeTrigger", {{"node", "uuid", false}, {"trigger", "string", false}}},
        {"CollapseGroup", {{"group", "uuid", false}}},
        {"CompositeCommand", {{"commands", "relation", false}}},
        {"ConfigureModel", {}},
        {"CreateEvent", {{"scope", "EventScope", true}}},
        {"CreateGroup", {{"parent", "uuid", true}}},
        {"CreatePrototype", {{"parent", "uuid", false}}},
        {"DeleteEvents", {}},
        {"DeleteGroup", {}},
        {"DeletePrototype", {{"node", "uuid", false}}},
        {"ExpandGroup", {{"group", "uuid", false}}},
        {"LayoutGraph", {}},
        {"RelocateNodes", {{"parent", "uuid", false}}},
        {"RenameEvent", {{"event", "uuid", false}, {"name", "string", false}}},
        {"RenameGroup", {{"group", "uuid", false}, {"name", "string", false}}},
        {"ReorderNodes", {{"target", "uuid", false}, {"before", "bool", false}, {"into", "bool", false}}},
        {"UnbindEvent", {{"event", "uuid", false}}},
        {"UpdateAnonymousBlock", {{"node", "uuid", false}}},
        {"UpdateEventScope", {{"scope", "EventScope", false}}},
        {"UpdateModelBlock", {{"node", "uuid", false}}},
        {"UpdatePrototype", {{"node", "uuid", false}}},
        {"UpdateSubsystemBlock", {{"node", "uuid", false}}},
        {"Unknown", {}},
    };
    return table;
}

TEST(QueryTermTable, EveryClassHasATermForEachQueryablePropertyAndNoOther) {
    std::map<std::string, std::vector<const TermCase*>> actual;
    for (const TermCase& c : termCases()) {
        SCOPED_TRACE(c.label);
        // The static term and the terms object's member come together.
        EXPECT_EQ(c.hasStatic, c.hasMember);
        // A property without a term is accepted for two kinds, uuid_seq and struct. A term missing
        // for another kind fails here, with the kind in the message.
        if (c.hasStatic)
            actual[c.className].push_back(&c);
        else
            EXPECT_TRUE(c.kind == "uuid_seq" || c.kind == "struct") << c.kind;
    }
    // Guards against a row lost from the table, which would leave its class unchecked if that
    // class had no terms.
    ASSERT_EQ(expectedTerms().size(), 26u);
    for (const auto& [cls, terms] : actual) EXPECT_EQ(expectedTerms().count(cls), 1u) << cls;
    for (const auto& [cls, expected] : expectedTerms()) {
        SCOPED_TRACE(cls);
        const std::vector<const TermCase*> terms =
            actual.count(cls) ? actual.at(cls) : std::vector<const TermCase*>();
        // Has to stop the test on a mismatch, because the loop indexes both lists with the same i.
        // For ReorderNodes both need three entries: target, before, into.
        ASSERT_EQ(terms.size(), expected.size());
        for (std::size_t i = 0; i < expected.size(); ++i) {
            EXPECT_EQ(terms[i]->name, expected[i].name);
            EXPECT_EQ(terms[i]->relation ? "relation" : terms[i]->valueWord, expected[i].value);
            EXPECT_EQ(terms[i]->optional, expected[i].optional);
        }
    }
}

TEST(QueryTermTable, ValueTermsAgreeWithTheirProperty) {
    for (const TermCase& c : valueTermCases()) {
        SCOPED_TRACE(c.label);
        EXPECT_TRUE(c.typesAgree);
        EXPECT_TRUE(c.attachmentsAre);
        EXPECT_EQ(c.optional, isOptionalKind(c.kind));
        const Property expected = c.property();
        // Two null handles would compare equal, so the package's property must be shown to exist
        // before the static term's property is compared with it.
        ASSERT_TRUE(expected.getImpl());
        EXPECT_EQ(c.staticProperty().getImpl(), expected.getImpl());
    }
}

// ---------------------------------------------------------------------------
// The terms object of every class.

template <class X>
class TermsObject : public ::testing::Test {};
TYPED_TEST_SUITE(TermsObject, AllClasses, ClassNames);

TYPED_TEST(TermsObject, HoldsTheBaseTermsThenItsOwnInSchemaOrder) {
    using X = TypeParam;
    // A query of another class: the pair form makes the terms for X all the same.
    AbstractQuery query(Model::create(), vc::BindEvent::metaClass(), WITH_SUBCLASSES);
    const auto terms = makeTermsObject<X>(query, Form::Pair);
    EXPECT_EQ(&terms.getQuery(), &query);
    // Class and mode come from X and the pair form, not from the query, which here asks for
    // BindEvent with subclasses. For X = AutoGroup the object searches for AutoGroup exactly.
    EXPECT_EQ(terms.getSearchClass(), X::metaClass());
    EXPECT_EQ(terms.getMatchMode(), EXACT);

    const Registry& r = *Registry::getInstance();
    // The address of the base part, which is what an attachment reports as its owner. A copy whose
    // attachments still pointed at the source object would fail the owner checks below.
    const auto* self = static_cast<const ModelElement::Constrainables*>(&terms);
    EXPECT_EQ(terms.commandSource.getProperty().getImpl(), r.m_Command_commandSource.getImpl());
    EXPECT_EQ(terms.description.getProperty().getImpl(), r.m_Command_description.getImpl());
    EXPECT_EQ(terms.delta.getProperty().getImpl(), r.m_Command_delta.getImpl());
    EXPECT_EQ(terms.commandSource.getAttachment().getOwner(), self);
    EXPECT_EQ(terms.description.getAttachment().getOwner(), self);
    EXPECT_EQ(terms.delta.getAttachment().getOwner(), self);

    // The own terms follow the base part, one after another in schema order,
    // and nothing else is there.
    std::ptrdiff_t end = sizeof(Command::Constrainables);
    // end is the first byte not yet claimed, total the sum of the sizes so far. Say the base takes
    // 96 bytes and two own terms 32 each: the terms must start no earlier than 96 and 128, and the
    // object must be 160 bytes long, which leaves no room for a gap or a further member.
    std::size_t total = sizeof(Command::Constrainables);
    for (const TermCase& c : termCases()) {
        if (c.className != ClassName<X>::value || !c.hasMember) continue;
        SCOPED_TRACE(c.label);
        const MemberLayout l = c.layout(query);
        EXPECT_GE(l.offset, end);
        end = l.offset + static_cast<std::ptrdiff_t>(l.size);
        total += l.size;
        EXPECT_EQ(l.property.getImpl(), c.property().getImpl());
        ASSERT_TRUE(l.property.getImpl());
        if (!c.relation) {
            EXPECT_TRUE(l.ownerIsTheTermsObject);
        }
    }
    EXPECT_EQ(sizeof(typename X::Constrainables), total);
}

TYPED_TEST(TermsObject, PassesTheGivenClassAndModeToTheBasePart) {
    using X = TypeParam;
    AbstractQuery query(Model::create(), Command::metaClass(), WITH_SUBCLASSES);
    for (const SearchClassMatchMode mode : {EXACT, WITH_SUBCLASSES}) {
        // Calls the constructor directly with the base class instead of X, so an object that put
        // in its own class or a fixed mode would be caught. A later test makes an AutoGroup terms
        // object for a search over Command in this way.
        const typename X::Constrainables terms(query, Command::metaClass(), mode);
        EXPECT_EQ(&terms.getQuery(), &query);
        EXPECT_EQ(terms.getSearchClass(), Command::metaClass());
        EXPECT_EQ(terms.getMatchMode(), mode);
    }
}

// ---------------------------------------------------------------------------
// A model of many commands.

const CommandSource kSources[] = {CommandSource::Unknown, CommandSource::User, CommandSource::Script};
// Two of the values differ in case alone, so a comparison that ignored case would find too many
// commands for u"Move".
const std::u16string kDescriptions[] = {u"", u"Move", u"move"};
const std::u16string kDeltas[] = {u"", u"+1", u"-1"};

/// kPerClass commands of every class; the base command's three queryable
/// properties and every queryable own property hold a sample drawn at random
/// (fixed seed), so that each value occurs in each class.
struct World {
    // With three values per property, a class has about 13 commands for each. The chance that 40
    // draws miss a given value is around one in ten million, and the fixed seed repeats the
    // outcome on each run. ValueTerms depends on this: it asserts that the matches are neither
    // none nor the whole class.
    static constexpr int kPerClass = 40;
    Model model = Model::create();

    World() {
        // The C++ standard fixes the output of mt19937 for a seed, and the plain remainder below
        // avoids the library's distributions, whose results may differ between platforms. The
        // uuids are generated anew, so no expectation may depend on them.
        std::mt19937 random(20240613u);
        auto pick = [&random] { return static_cast<int>(random() % 3); };
        const std::vector<TermCase> cases = valueTermCases();
        // forEach calls this with a tag for one class at a time, and the tag's nested type gives
        // X. The draws happen in a fixed order, so an extra pick() in here shifts the values of
        // the commands made after it.
        auto fill = [&](auto tag) {
            using X = typename decltype(tag)::type;
            for (int i = 0; i < kPerClass; ++i) {
                X e = X::create(model, rz::zero::ElementImpl::generateNewUuid());
                e.getImpl()->setCommandSource(kSources[pick()]);
                e.getImpl()->setDescription(kDescriptions[pick()]);
                e.getImpl()->setDelta(kDeltas[pick()]);
                for (const TermCase& c : cases)
                    if (c.className == ClassName<X>::value) c.set(e, pick());
            }
        };
        vc::AllClasses::forEach(fill);
        model.getImpl()->forgetHistory();
    }

    // The class is tested before the predicate, which may therefore read properties that exist in
    // cls alone. Callers compare the result as a vector, so the order of the commands and repeats
    // count as well as the commands themselves.
    template <class Pred>
    std::vector<const ModelElement::Impl*> expect(const Class& cls, Pred pred) const {
        return loop(model,
                    [&](const ModelElement& e) { return e.getImpl()->getMetaClass() == cls && pred(e); });
    }
    /// Every command, whatever its class: the class terms must pick their own.
    AbstractQuery everyCommand() const { return AbstractQuery(model, Command::metaClass(), WITH_SUBCLASSES); }
};

constexpr Form kForms[] = {Form::Pair, Form::ClassExact, Form::ClassWithSubclasses};

class ValueTerms : public ::testing::TestWithParam<TermCase> {
protected:
    World world;
};

TEST_P(ValueTerms, TheStaticTermFindsExactlyTheMatchingCommands) {
    const TermCase& c = GetParam();
    for (int n = 0; n < 3; ++n) {
        for (const bool differs : {false, true}) {
            if (differs && n == 0 && c.optional) continue;  // absence has no "differs"
            SCOPED_TRACE(::testing::Message() << "sample " << n << (differs ? " differs" : " equals"));
            AbstractQuery query = world.everyCommand();
            query.where(c.classConstraint(n, differs));
            // The comparison with differs covers both operators: with false it keeps the commands
            // that hold sample n, with true those that do not.
            const auto expected =
                world.expect(c.metaClass(), [&](const ModelElement& e) { return c.holds(e, n) != differs; });
            EXPECT_EQ(found(query), expected);
            // Without these two bounds, a term that finds nothing, or one that ignores the value
            // and takes all 40 commands of the class, could pass unnoticed.
            EXPECT_FALSE(expected.empty());
            EXPECT_LT(expected.size(), static_cast<std::size_t>(World::kPerClass));
        }
    }
}

TEST_P(ValueTerms, TheTermsObjectsMemberFindsExactlyTheMatchingCommands) {
    const TermCase& c = GetParam();
    // The static term's runs are repeated for three ways of making the terms object. The expected
    // commands do not depend on the form, although the query itself is over Command.
    for (const Form form : kForms) {
        for (int n = 0; n < 3; ++n) {
            for (const bool differs : {false, true}) {
                if (differs && n == 0 && c.optional) continue;
                SCOPED_TRACE(::testing::Message() << "form " << static_cast<int>(form) << ", sample " << n
                                                  << (differs ? " differs" : " equals"));
                AbstractQuery query = world.everyCommand();
                query.where(c.memberConstraint(query, form, n, differs));
                EXPECT_EQ(found(query), world.expect(c.metaClass(), [&](const ModelElement& e) {
                    return c.holds(e, n) != differs;
                }));
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Package, ValueTerms, ::testing::ValuesIn(valueTermCases()), caseName<TermCase>);

template <class X>
class BaseTerms : public ::testing::Test {
protected:
    World world;
};
TYPED_TEST_SUITE(BaseTerms, AllClasses, ClassNames);

TYPED_TEST(BaseTerms, FindExactlyTheMatchingCommandsOfTheirClass) {
    using X = TypeParam;
    const World& w = this->world;
    auto base = [](const ModelElement& e) { return Command(e).getImpl(); };
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        // A term's constraint next to the same condition in plain C++. The lambdas refer to k and
        // base, so the cases must not outlive this iteration.
        struct Case {
            Constraint constraint;
            std::function<bool(const ModelElement&)> expect;
        };
        // The terms object refers to this query, so the query is declared first and lives longer.
        // The constraints made from its members are then run in other queries over the same model.
        AbstractQuery query = w.everyCommand();
        const auto terms = makeTermsObject<X>(query, Form::Pair);
        // The first three cases use the static terms, the last three the members. commandSource
        // and delta are asked with == on one side and != on the other, description with == on
        // both.
        const Case cases[] = {
            {X::commandSource() == kSources[k],
             [&](auto& e) { return base(e)->getCommandSource() == kSources[k]; }},
            {X::description() == kDescriptions[k],
             [&](auto& e) { return base(e)->getDescription() == kDescriptions[k]; }},
            {X::delta() != kDeltas[k], [&](auto& e) { return base(e)->getDelta() != kDeltas[k]; }},
            {terms.commandSource != kSources[k],
             [&](auto& e) { return base(e)->getCommandSource() != kSources[k]; }},
            {terms.description == kDescriptions[k],
             [&](auto& e) { return base(e)->getDescription() == kDescriptions[k]; }},
            {terms.delta == kDeltas[k], [&](auto& e) { return base(e)->getDelta() == kDeltas[k]; }},
        };
        for (std::size_t i = 0; i < std::size(cases); ++i) {
            SCOPED_TRACE(i);
            AbstractQuery one = w.everyCommand();
            one.where(cases[i].constraint);
            const auto expected = w.expect(X::metaClass(), cases[i].expect);
            EXPECT_EQ(found(one), expected);
            EXPECT_FALSE(expected.empty());
        }
    }
}

TEST(QueryTerms, TermsOfSeveralClassesCombine) {
    // A string term that tells case apart, an optional term's absence and a
    // number, over the whole model at once.
    World w;
    const std::uint64_t seven = Samples<std::uint64_t>::a();
    const std::u16string alpha = Samples<std::u16string>::a();
    AbstractQuery query = w.everyCommand();
    // The operators are overloaded: they build one constraint tree and do not short-circuit, but
    // the usual precedence still applies, so && would bind first even without the parentheses. The
    // tree mixes terms attached to three classes.
    query.where((vc::AutoGroup::numGroups() == seven && vc::AutoGroup::parent().isAbsent()) ||
                vc::RenameEvent::name() == alpha || vc::ChangeTrigger::description() == u"Move");
    const auto expected = loop(w.model, [&](const ModelElement& e) {
        const Class& cls = e.getImpl()->getMetaClass();
        if (cls == vc::AutoGroup::metaClass())
            return vc::AutoGroup(e)->getNumGroups() == seven && !vc::AutoGroup(e)->getParent();
        if (cls == vc::RenameEvent::metaClass()) return vc::RenameEvent(e)->getName() == alpha;
        if (cls == vc::ChangeTrigger::metaClass()) return vc::ChangeTrigger(e)->getDescription() == u"Move";
        return false;
    });
    EXPECT_EQ(found(query), expected);
    // ChangeTrigger alone should give about 13 matches, since u"Move" is one of three descriptions
    // drawn for its 40 commands. The bound keeps the comparison from passing on next to nothing.
    EXPECT_GT(expected.size(), 3u);
}

TEST(QueryTerms, ATermsObjectMadeForTheBaseClassHoldsOnlyForCommandsWithItsProperty) {
    // Made for a query over every command: its own terms are not asked of
    // commands whose class lacks their property; they simply do not hold there.
    World w;
    AbstractQuery query = w.everyCommand();
    vc::AutoGroup::Constrainables terms(query, diagram::editor::command::Command::metaClass(),
                                        WITH_SUBCLASSES);
    const std::uint64_t seven = Samples<std::uint64_t>::a();
    // The isAbsent() part is the critical one. A command of another class has no parent property,
    // and if that counted as an absent value, the query would return such commands too, while the
    // loop rejects them by class.
    query.where(terms.numGroups == seven || terms.parent.isAbsent());
    const auto expected = loop(w.model, [&](const ModelElement& e) {
        if (e.getImpl()->getMetaClass() != vc::AutoGroup::metaClass()) return false;
        return vc::AutoGroup(e)->getNumGroups() == seven || !vc::AutoGroup(e)->getParent();
    });
    EXPECT_EQ(found(query), expected);
    EXPECT_FALSE(expected.empty());
}

// ---------------------------------------------------------------------------
// The static terms' identity and life.

TEST(StaticTerms, EachIsBuiltOnceAndDistinctFromEveryOther) {
    const std::vector<StaticTerm> terms = allStaticTerms();
    std::vector<const void*> first, second;
    // The first pass builds the terms that do not exist yet, and the second must get the same
    // objects back.
    for (const StaticTerm& t : terms) first.push_back(t.address());
    for (const StaticTerm& t : terms) second.push_back(t.address());
    EXPECT_EQ(first, second);
    const std::set<const void*> distinct(first.begin(), first.end());
    EXPECT_EQ(distinct.size(), first.size());
    // The pairs the classes could confuse.
    EXPECT_NE(static_cast<const void*>(&vc::AutoGroup::description()), &vc::BindEvent::description());
    EXPECT_NE(&vc::RenameEvent::description(), &vc::RenameEvent::delta());
    EXPECT_NE(&vc::RenameEvent::name(), &vc::RenameEvent::description());
}

template <class X>
class StaticBaseTerms : public ::testing::Test {};
TYPED_TEST_SUITE(StaticBaseTerms, AllClasses, ClassNames);

TYPED_TEST(StaticBaseTerms, HoldTheBaseCommandsProperties) {
    using X = TypeParam;
    const Registry& r = *Registry::getInstance();
    EXPECT_EQ(X::commandSource().getProperty().getImpl(), r.m_Command_commandSource.getImpl());
    EXPECT_EQ(X::description().getProperty().getImpl(), r.m_Command_description.getImpl());
    EXPECT_EQ(X::delta().getProperty().getImpl(), r.m_Command_delta.getImpl());
    ASSERT_TRUE(r.m_Command_delta.getImpl());
}

// The exit handler has no captures, so what it needs is kept in globals. A plain pointer adds no
// reference of its own to the count.
const rz::zero::meta::Property::Impl* g_property = nullptr;
std::int32_t g_referencesBefore = 0;

// The exit code names the failed step: 11 if the first call did not add one reference, 12 if a
// second call gave another object, 13 if it changed the count, 10 if the reference was not given
// back. Exit handlers and static destructors run in reverse order of registration, and the final 1
// would show through if the handler did not run. The term must not have been called before in the
// process the child starts from, or the first step would see no added reference.
TEST(StaticTerms, ATermHoldsOneReferenceOfItsPropertyFromItsFirstCallUntilExit) {
    // In a child: the handler registered before the term's first call runs
    // after the term's destructor, so it sees the reference given back.
    EXPECT_EXIT(
        {
            g_property = MetaPackageQorvCommands::getInstance()->m_AutoGroup_numGroups.getImpl();
            g_referencesBefore = g_property->refCount();
            std::atexit([] { _exit(g_property->refCount() == g_referencesBefore ? 0 : 10); });
            const void* first = &vc::AutoGroup::numGroups();
            if (g_property->refCount() != g_referencesBefore + 1) _exit(11);
            if (&vc::AutoGroup::numGroups() != first) _exit(12);
            if (g_property->refCount() != g_referencesBefore + 1) _exit(13);
            std::exit(1);  // the handler turns this into 0 or 10
        },
        ::testing::ExitedWithCode(0), "");
}

// Needs a process in which neither the command package nor this term has been built yet. Otherwise
// the removed type would not be looked up again and nothing would fail.
TEST(StaticTerms, AFailedFirstBuildIsRetriedOnTheNextCall) {
    MetaRegistry* registry = MetaRegistry::getInstance();
    // Builds the base command's package while the type index is still complete, so that the
    // failure comes later, from the term's own build.
    Registry::getInstance();
    // numGroups is of type UInteger64, so its package cannot be built without that type. The
    // removed entries are kept to be put back below.
    std::vector<Type> removed = registry->removeTypeForTesting(u"UInteger64");
    ASSERT_FALSE(removed.empty());

    EXPECT_EQ(raisedBy([] { vc::AutoGroup::numGroups(); }).key, "NoSuchType");
    // A terms object whose base part was built before its own first term failed.
    AbstractQuery query(Model::create(), Command::metaClass(), WITH_SUBCLASSES);
    // The base terms need the registry built above and succeed. The constructor then throws at the
    // first own term, and the language destroys the finished base part.
    EXPECT_EQ(raisedBy([&] { vc::AutoGroup::Constrainables terms(query, Command::metaClass(), EXACT); }).key,
              "NoSuchType");

    for (const Type& t : removed) registry->indexType(t);
    const auto& term = vc::AutoGroup::numGroups();
    EXPECT_EQ(term.getProperty().getImpl(),
              MetaPackageQorvCommands::getInstance()->m_AutoGroup_numGroups.getImpl());
    EXPECT_EQ(&vc::AutoGroup::numGroups(), &term);
    // Uses the query that the failed terms object was made for, which shows that the failure left
    // it usable.
    const vc::AutoGroup::Constrainables terms(query, Command::metaClass(), EXACT);
    EXPECT_EQ(terms.numGroups.getProperty().getImpl(), term.getProperty().getImpl());
}

// ---------------------------------------------------------------------------
// The composite's relation term.

/// Composites holding commands: kHolders composites, and a pool of commands of
/// several classes (composites among them, which hold nothing) of which about
/// three in four are put into a holder chosen at random.
struct Holders {
    static constexpr int kHolders = 30;
    // i % 5 gives each of the five classes 30 of the 150 commands, so the pool has 30 composites,
    // at indexes 1, 6, 11 and so on.
    static constexpr int kPool = 150;
    Model model = Model::create();
    std::vector<vc::CompositeCommand> holders;
    std::vector<Command> pool;

    Holders() {
        std::mt19937 random(977u);
        for (int i = 0; i < kHolders; ++i) holders.push_back(vc::CompositeCommand::create(model, newUuid()));
        for (int i = 0; i < kPool; ++i) {
            switch (i % 5) {
                case 0:
                    pool.emplace_back(vc::AutoGroup::create(model, newUuid()));
                    break;
                case 1:
                    pool.emplace_back(vc::CompositeCommand::create(model, newUuid()));
                    break;
                case 2:
                    pool.emplace_back(vc::RenameEvent::create(model, newUuid()));
                    break;
                case 3:
                    pool.emplace_back(vc::ConfigureModel::create(model, newUuid()));
                    break;
                default:
                    pool.emplace_back(vc::test::Unknown::create(model, newUuid()));
                    break;
            }
            // A draw of 0 out of 0 to 3 leaves the command loose, which is about 37 of the 150. A
            // holder is drawn for the others, so a command is in one holder at most.
            if (random() % 4 != 0)
                holders[random() % kHolders].getImpl()->getCommandsMutable().add(pool.back());
        }
    }
    static boost::uuids::uuid newUuid() { return rz::zero::ElementImpl::generateNewUuid(); }

    static bool isComposite(const ModelElement& e) {
        return e.getImpl()->getMetaClass() == vc::CompositeCommand::metaClass();
    }
    static std::vector<ModelElement> held(const ModelElement& e) {
        return vc::CompositeCommand(e)->getCommands().getAllValuesAndProxies();
    }
    /// The composites of the model holding `c`, by a plain loop.
    std::vector<const ModelElement::Impl*> holdersOf(const ModelElement& c) const {
        return loop(model, [&](const ModelElement& e) {
            if (!isComposite(e)) return false;
            for (const ModelElement& h : held(e))
                if (h.getImpl() == c.getImpl()) return true;
            return false;
        });
    }
    AbstractQuery everyCommand() const { return AbstractQuery(model, Command::metaClass(), WITH_SUBCLASSES); }
};

class RelationTerm : public ::testing::Test {
protected:
    Holders h;

    /// The constraint "holds c" from the static term, or from a terms object of
    /// `form` (a null form).
    Constraint contains(AbstractQuery& query, const boost::optional<Form>& form, const Command& c) {
        if (!form) return vc::CompositeCommand::commands().contains(c);
        // The terms object dies when this function returns, while the query runs later. The
        // constraint therefore has to carry what it needs by itself.
        const auto terms = makeTermsObject<vc::CompositeCommand>(query, *form);
        return terms.commands.contains(c);
    }
};

TEST_F(RelationTerm, ContainsFindsExactlyTheCompositesHoldingTheCommand) {
    const boost::optional<Form> forms[] = {boost::none, Form::Pair, Form::ClassExact,
                                           Form::ClassWithSubclasses};
    int heldOnes = 0;
    for (const Command& c : h.pool) {
        // Worked out once per command, since the answer is the same for the static term and the
        // three forms.
        const auto expected = h.holdersOf(c);
        heldOnes += expected.empty() ? 0 : 1;
        for (const auto& form : forms) {
            AbstractQuery query = h.everyCommand();
            query.where(contains(query, form, c));
            EXPECT_EQ(found(query), expected) << "form " << (form ? static_cast<int>(*form) : -1);
        }
    }
    // Some commands are held and some are not, composites among them.
    EXPECT_GT(heldOnes, 0);
    EXPECT_LT(heldOnes, Holders::kPool);
    // Indexes 1, 6 and 11 leave remainder 1 and are composites from the pool. At least one must be
    // held, so that a composite is also looked for as content and not just found as a holder.
    EXPECT_FALSE(h.holdersOf(h.pool[1]).empty() && h.holdersOf(h.pool[6]).empty() &&
                 h.holdersOf(h.pool[11]).empty());
}

TEST_F(RelationTerm, IsEmptyFindsTheCompositesHoldingNothing) {
    // The class is tested first because held() views the element as a composite. A command of
    // another class holds nothing either, but must not be found.
    const auto expected = loop(
        h.model, [](const ModelElement& e) { return Holders::isComposite(e) && Holders::held(e).empty(); });
    AbstractQuery query = h.everyCommand();
    query.where(vc::CompositeCommand::commands().isEmpty());
    EXPECT_EQ(found(query), expected);
    AbstractQuery member = h.everyCommand();
    const auto terms = makeTermsObject<vc::CompositeCommand>(member, Form::Pair);
    member.where(terms.commands.isEmpty());
    EXPECT_EQ(found(member), expected);
    // The pool's composites at least.
    EXPECT_GE(expected.size(), static_cast<std::size_t>(Holders::kPool / 5));
}

TEST_F(RelationTerm, HoldsNothingForNoCommandOrACommandNobodyHolds) {
    const Command loose(vc::AutoGroup::create(h.model, Holders::newUuid()));
    // The first command is a null handle, for which the constraint must be accepted and find
    // nothing. The third is a holder that nobody holds; it would be found if contains() looked at
    // the composite itself instead of its contents.
    for (const Command& c : {Command(), loose, Command(h.holders[0])}) {
        AbstractQuery query = h.everyCommand();
        query.where(vc::CompositeCommand::commands().contains(c));
        EXPECT_TRUE(found(query).empty());
    }
}

TEST_F(RelationTerm, AConstraintReadsTheSequenceAsItIsWhenTheQueryRuns) {
    const Command loose(vc::RenameEvent::create(h.model, Holders::newUuid()));
    AbstractQuery query = h.everyCommand();
    query.where(vc::CompositeCommand::commands().contains(loose));
    EXPECT_TRUE(found(query).empty());
    // Changes the model between two runs of one query. A constraint that had copied the sequence,
    // or a query that kept its first result, would still find nothing.
    h.holders[3].getImpl()->getCommandsMutable().add(loose);
    EXPECT_EQ(found(query), std::vector<const ModelElement::Impl*>{h.holders[3].getImpl()});
}

TEST(RelationTerms, HoldTheCommandsProperty) {
    const Property& commands = MetaPackageQorvCommands::getInstance()->m_CompositeCommand_commands;
    // Two null properties would compare equal on the next line, so this one is checked first.
    ASSERT_TRUE(commands.getImpl());
    EXPECT_EQ(vc::CompositeCommand::commands().getProperty().getImpl(), commands.getImpl());
    EXPECT_EQ(&vc::CompositeCommand::commands(), &vc::CompositeCommand::commands());
}

}  // namespace
}  // namespace cmdtest
