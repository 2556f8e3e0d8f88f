// The property accessor functions of every scripting class, as tables over the
// package's scripting properties: reads and writes in the scripting side's
// value types, UUIDs as text both ways, refused texts, proxies and the
// element's own collections.
#include "ScriptCases.hpp"

#include "bindings/ScriptAccessors.hpp"
#include "support/ChangeLog.hpp"
#include "support/Raised.hpp"
#include "support/Text.hpp"

#include <boost/uuid/random_generator.hpp>
#include <boost/uuid/uuid_io.hpp>

#include <random>

namespace scripttest {
namespace {

using vdtest::raisedKey;

using vdtest::narrow;
using vdtest::WatchedModel;

// Guards the parameterised suites below: a record dropped from the table would otherwise just make
// them run fewer cases and still pass.
TEST(ScriptPropertyTable, HasEveryPropertyOfTheScriptingClasses) {
    // 43 records, 31 of them writable (the definition of the classes).
    std::size_t writable = 0;
    for (const ScriptCase& c : scriptCases()) writable += c.writable;
    EXPECT_EQ(scriptCases().size(), 43u);
    EXPECT_EQ(writable, 31u);
}

// ---------------------------------------------------------------------------
// Every single-valued property.

class WritableProperty : public ::testing::TestWithParam<ScriptCase> {};

// The samples are numbered: 0 is the value of a fresh element, 1 and 2 are values to write.
// Writing 1, 1, 2 must log 1, 1 and 2 modifications in total, because the repeated write changes
// nothing.
TEST_P(WritableProperty, ReadsWhatWasWrittenAndAnnouncesOnlyChanges) {
    const ScriptCase& c = GetParam();
    WatchedModel wm;
    ModelElement e = c.create(wm.model);
    // Creating the element leaves undo records that may hold it, so they are dropped before the
    // baseline count is taken.
    wm.model.getImpl()->forgetHistory();
    const auto refs = e.getImpl()->refCount();
    EXPECT_TRUE(c.reads(e, 0)) << "a fresh element reads its initial value";

    c.write(e, 1);
    EXPECT_TRUE(c.reads(e, 1));
    EXPECT_EQ(wm.log.modifications.size(), 1u);
    c.write(e, 1);
    EXPECT_EQ(wm.log.modifications.size(), 1u) << "writing the current value announces nothing";
    c.write(e, 2);
    EXPECT_TRUE(c.reads(e, 2));
    EXPECT_EQ(wm.log.modifications.size(), 2u);
    // The model's undo records hold the element too; without them the count is as before.
    wm.model.getImpl()->forgetHistory();
    EXPECT_EQ(e.getImpl()->refCount(), refs);
}

// The first write happens outside the transaction, so sample 1 is the value to return to, which
// differs from the initial one. A rollback to the initial value would therefore fail the test.
TEST_P(WritableProperty, RollbackGivesTheOldValueBack) {
    const ScriptCase& c = GetParam();
    Model model = Model::create();
    ModelElement e = c.create(model);
    c.write(e, 1);
    {
        // There is no commit, so leaving the block destroys the open transaction and undoes the
        // write of sample 2.
        rz::zero::Transaction t = model.getImpl()->beginTransaction();
        c.write(e, 2);
        EXPECT_TRUE(c.reads(e, 2));
    }
    EXPECT_TRUE(c.reads(e, 1));
}

// Reading a proxy is allowed and gives the initial sample. The write must fail without a log entry
// and without leaving a reference behind on the error path.
TEST_P(WritableProperty, ProxyRefusesTheWrite) {
    const ScriptCase& c = GetParam();
    WatchedModel wm;
    ModelElement proxy = c.createProxy(wm.model);
    const auto refs = proxy.getImpl()->refCount();
    EXPECT_EQ(raisedKey([&] { c.write(proxy, 1); }), "CannotModifyProxy");
    EXPECT_TRUE(c.reads(proxy, 0));
    EXPECT_EQ(wm.log.modifications.size(), 0u);
    EXPECT_EQ(proxy.getImpl()->refCount(), refs);
}

std::vector<ScriptCase> writableCases() {
    std::vector<ScriptCase> out;
    for (const ScriptCase& c : scriptCases())
        if (c.writable) out.push_back(c);
    return out;
}
INSTANTIATE_TEST_SUITE_P(All, WritableProperty, ::testing::ValuesIn(writableCases()), caseName);

// ---------------------------------------------------------------------------
// UUID text.

/// Texts that are not a UUID, each with what is wrong with it.
const std::vector<std::pair<const char*, std::u16string>>& refusedTexts() {
    // Many rows keep the length of 36, so a length check alone cannot refuse them. U+0665 cut to
    // its low byte would be 0x65, the letter e, and pass as a hex digit. The NUL row needs its
    // explicit length, as the string would otherwise end at the NUL. Its literal is split because
    // \0 followed directly by 5555 would be read as the octal escape \055.
    static const std::vector<std::pair<const char*, std::u16string>> texts = {
        {"blank", u" "},
        {"leading space", u" 11111111-2222-4333-8444-555555555555"},
        {"trailing space", u"11111111-2222-4333-8444-555555555555 "},
        {"no hyphens", u"11111111222243338444555555555555"},
        {"braces", u"{11111111-2222-4333-8444-555555555555}"},
        {"trailing text", u"11111111-2222-4333-8444-555555555555x"},
        {"moved hyphen", u"1111111-12222-4333-8444-555555555555"},
        {"non-hex digit", u"11111111-2222-4333-8444-55555555555g"},
        {"embedded NUL", std::u16string(u"11111111-2222-4333-8444-5555555\0"
                                        u"5555",
                                        36)},
        {"fullwidth digit", u"11111111-2222-4333-8444-55555555555\uff15"},
        {"arabic-indic digit", u"11111111-2222-4333-8444-55555555555\u0665"},
        {"unpaired surrogate", std::u16string(u"11111111-2222-4333-8444-55555555555") + char16_t(0xD800)},
        {"35 characters", u"11111111-2222-4333-8444-55555555555"},
        {"37 characters", u"11111111-2222-4333-8444-5555555555555"},
        {"hyphen for a digit", u"11111111-2222-4333-8444-55555555555-"},
    };
    return texts;
}

class UuidTextProperty : public ::testing::TestWithParam<ScriptCase> {};

// The three texts spell one UUID in upper, lower and mixed case, so each must read back as the
// same lower-case text.
TEST_P(UuidTextProperty, AcceptsEitherCaseAndReadsBackLowerCase) {
    const ScriptCase& c = GetParam();
    Model model = Model::create();
    ModelElement e = c.create(model);
    for (const char16_t* text :
         {u"AAAAAAAA-BBBB-4CCC-8DDD-EEEEEEEEEEEE", u"aaaaaaaa-bbbb-4ccc-8ddd-eeeeeeeeeeee",
          u"aAaAaAaA-BbBb-4cCc-8DdD-eEeEeEeEeEeE"}) {
        c.writeText(e, text);
        EXPECT_EQ(c.readText(e), kTextB) << narrow(std::u16string(text));
    }
}

// The element starts from sample 1 rather than its initial value, so a refused text that cleared
// the property would be noticed.
TEST_P(UuidTextProperty, RefusesEveryTextThatIsNotAUuid) {
    const ScriptCase& c = GetParam();
    WatchedModel wm;
    ModelElement e = c.create(wm.model);
    c.write(e, 1);
    wm.model.getImpl()->forgetHistory();
    // The baselines are taken after the valid write, so whatever is added later comes from the
    // refused texts.
    const std::size_t announced = wm.log.modifications.size();
    const auto refs = e.getImpl()->refCount();
    for (const auto& row : refusedTexts()) {
        const char* what = row.first;
        const std::u16string& text = row.second;
        EXPECT_EQ(raisedKey([&] { c.writeText(e, text); }), "InvalidValue") << what;
        EXPECT_TRUE(c.reads(e, 1)) << what;
    }
    // The empty text is left out of the shared table because an optional UUID accepts it as none;
    // it is an error for the plain kind.
    if (c.kind == "uuid") {
        EXPECT_EQ(raisedKey([&] { c.writeText(e, u""); }), "InvalidValue");
    }
    EXPECT_EQ(wm.log.modifications.size(), announced) << "a refused text announces nothing";
    EXPECT_EQ(e.getImpl()->refCount(), refs);
}

// The second text is wrong in two ways at once: it has braces and it goes to a proxy. Getting
// InvalidValue shows that the text is parsed before the proxy check.
TEST_P(UuidTextProperty, ProxyParsesBeforeItRefuses) {
    const ScriptCase& c = GetParam();
    Model model = Model::create();
    ModelElement proxy = c.createProxy(model);
    EXPECT_EQ(raisedKey([&] { c.writeText(proxy, kTextA); }), "CannotModifyProxy");
    EXPECT_EQ(raisedKey([&] { c.writeText(proxy, u"{" + kTextA + u"}"); }), "InvalidValue");
}

// A fixture of its own lets this test run over the optional kind alone; those properties also run
// through UuidTextProperty.
class OptionalUuidTextProperty : public ::testing::TestWithParam<ScriptCase> {};

TEST_P(OptionalUuidTextProperty, TakesTheEmptyTextForNone) {
    const ScriptCase& c = GetParam();
    Model model = Model::create();
    ModelElement e = c.create(model);
    // Sets a value first, so that the empty text has something to clear.
    c.write(e, 1);
    c.writeText(e, u"");
    EXPECT_EQ(c.readText(e), u"");
    EXPECT_TRUE(c.reads(e, 0));
}

INSTANTIATE_TEST_SUITE_P(All, UuidTextProperty, ::testing::ValuesIn(casesOfKind({"uuid", "opt_uuid"})),
                         caseName);
INSTANTIATE_TEST_SUITE_P(All, OptionalUuidTextProperty, ::testing::ValuesIn(casesOfKind({"opt_uuid"})),
                         caseName);

TEST(UuidText, RoundTripsAndMatchesTheCanonicalForm) {
    // The fixed seed gives the same 1000 UUIDs on each run, so a failure can be repeated. Boost's
    // to_string serves as the independent reference for the text form.
    std::mt19937 rng(20261226);
    boost::uuids::basic_random_generator<std::mt19937> gen(rng);
    for (int i = 0; i < 1000; ++i) {
        const boost::uuids::uuid u = gen();
        const std::u16string text = qorv::vd::command::ki::detail::uuidText(u);
        EXPECT_EQ(narrow(text), boost::uuids::to_string(u));
        EXPECT_EQ(qorv::vd::command::ki::detail::uuidFromText(text), u);
    }
    // The nil UUID needs its own check: the random generator sets version and variant bits, so it
    // cannot produce it.
    EXPECT_EQ(qorv::vd::command::ki::detail::uuidText(boost::uuids::uuid{}), kNilText);
}

// ---------------------------------------------------------------------------
// Collections: the element's own collection object, never a copy.

class CollectionProperty : public ::testing::TestWithParam<ScriptCase> {};

TEST_P(CollectionProperty, AnswersTheElementsOwnCollection) {
    const ScriptCase& c = GetParam();
    Model model = Model::create();
    ModelElement e = c.create(model);
    model.getImpl()->forgetHistory();
    const auto refs = e.getImpl()->refCount();
    const void* first = c.readCollection(e);
    // A fatal check, because the pointer is dereferenced below.
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(c.readCollection(e), first);
    // A cast from void pointer does no base-class adjustment, so it is right only if
    // readCollection converted from a pointer to this same base type.
    const auto* owned = static_cast<const rz::zero::AbstractOwnedCollection*>(first);
    EXPECT_EQ(owned->getOwner(), e.getImpl());
    EXPECT_EQ(e.getImpl()->refCount(), refs);
}

// The empty key is what raisedKey must give for a call that raises nothing: UUID collections of a
// proxy can be read, command collections cannot.
TEST_P(CollectionProperty, OfAProxyOnlyTheCommandsAreRefused) {
    const ScriptCase& c = GetParam();
    Model model = Model::create();
    ModelElement proxy = c.createProxy(model);
    const std::string key = raisedKey([&] { c.readCollection(proxy); });
    EXPECT_EQ(key, c.kind == "command_seq" ? "CannotModifyProxy" : "");
}

INSTANTIATE_TEST_SUITE_P(All, CollectionProperty,
                         ::testing::ValuesIn(casesOfKind({"uuid_seq", "command_seq"})), caseName);

}  // namespace
}  // namespace scripttest
