// The library's error types: the framework messages and the exceptions that carry
// them, the host's invalid-handle error, the host allocation failure and the
// UTF-16/UTF-8 conversion the message texts go through.
#include "schema/errors/Messages.hpp"

#include "foundation/Alloc.hpp"
#include "foundation/i18n.hpp"
#include "host/hq.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using foundation::core::except::Exception;
using foundation::core::except::IMsgIDException;
using foundation::core::except::IUserException;
using resource_core::BaseMsgID;

/// A heap copy made by the exception's own clone; the caller owns it.
std::unique_ptr<IMsgIDException> cloneOf(const IMsgIDException& e) {
    std::unique_ptr<foundation::core::except::IException> copy(e.clone());
    auto* asMsg = dynamic_cast<IMsgIDException*>(copy.get());
    // Ownership is given up only after the cast has produced a pointer; released earlier, a failed
    // cast would leak the clone.
    if (asMsg) copy.release();
    return std::unique_ptr<IMsgIDException>(asMsg);
}

/// One message class, erased: how to build it, how to raise it, and how to tell
/// whether something throws exactly that class's exception.
struct MessageCase {
    // Serves both as the expected catalogue key and as the suffix of the generated test name, so
    // it has to be unique among the cases and a valid gtest name.
    std::string key;
    std::vector<std::u16string> args;
    // Builds a fresh message on each call, so an expected value never shares storage with the
    // message inside an exception.
    std::function<BaseMsgID()> make;
    std::function<void()> raise;
    /// Runs `f`; answers the exception when it throws Exception<M>, else null.
    std::function<std::unique_ptr<IMsgIDException>(const std::function<void()>& f)> catchExact;
};

// Wraps the concrete class M in std::function members, so messages of different classes fit in one
// vector and run through the same test bodies. M survives only inside the lambdas: `raise` throws
// with it and `catchExact` catches with it.
template <class M, class Make>
MessageCase messageCase(std::string key, std::vector<std::u16string> args, Make make) {
    MessageCase c;
    c.key = std::move(key);
    c.args = std::move(args);
    c.make = [make] { return BaseMsgID(make()); };
    // The message lives on the raising frame, as at every raising site.
    c.raise = [make] {
        // By the time a handler runs, unwinding has destroyed this local. A caught exception that
        // only referred to the message, instead of holding its own, would fail the comparisons
        // made in the handlers.
        const M msg = make();
        rz::zero::reportException(msg);
    };
    c.catchExact = [](const std::function<void()>& f) -> std::unique_ptr<IMsgIDException> {
        try {
            f();
        } catch (const Exception<M, std::exception, void>& e) {
            // The exception object ends with this handler, so a clone is handed out instead of a
            // pointer to it.
            return cloneOf(e);
        } catch (...) {
        }
        // Reached both when `f` returns normally and when it throws something else, which the
        // catch-all swallows. Null therefore means "not this class" and does not tell the two
        // apart.
        return nullptr;
    };
    return c;
}

std::vector<MessageCase> frameworkMessages() {
    using namespace rz0::messages;
    // Used as the expected argument and, captured by value, as the constructor argument. The
    // lambda runs long after this function has returned, so a capture by reference would dangle.
    const std::u16string offered = u"qorv.vd.command.AutoGroup";
    return {
        messageCase<NoSuchType>("NoSuchType", {u"UInteger64"}, [] { return NoSuchType(u"UInteger64"); }),
        messageCase<InvalidValue>("InvalidValue", {}, [] { return InvalidValue(); }),
        messageCase<CannotCreateWithoutModel>("CannotCreateWithoutModel", {},
                                              [] { return CannotCreateWithoutModel(); }),
        messageCase<CannotCastIncompatibleTypes>(
            "CannotCastIncompatibleTypes", {u"rz.zero.meta.Class"},
            [] { return CannotCastIncompatibleTypes(std::u16string(u"rz.zero.meta.Class")); }),
        messageCase<CannotModifyProxy>("CannotModifyProxy", {}, [] { return CannotModifyProxy(); }),
        // One argument a string object, the other a literal: both arrive as UTF-16 strings in order.
        messageCase<CannotAddIncompatibleTypes>(
            "CannotAddIncompatibleTypes", {offered, u"diagram.editor.command.Command"},
            [offered] { return CannotAddIncompatibleTypes(offered, u"diagram.editor.command.Command"); }),
        messageCase<CannotAddNonExistentObject>("CannotAddNonExistentObject", {},
                                                [] { return CannotAddNonExistentObject(); }),
        messageCase<CannotAddSecondObject>("CannotAddSecondObject", {},
                                           [] { return CannotAddSecondObject(); }),
        messageCase<CannotCreateCrossModelAssociation>("CannotCreateCrossModelAssociation", {},
                                                       [] { return CannotCreateCrossModelAssociation(); }),
    };
}

class FrameworkMessageTest : public ::testing::TestWithParam<MessageCase> {};

// The size check and the index check are both fatal: the first keeps the loop inside both vectors,
// the second stops before std::get, which throws when the variant holds another alternative.
TEST_P(FrameworkMessageTest, HoldsCatalogueKeyAndUtf16ArgumentsInOrder) {
    const MessageCase& c = GetParam();
    const BaseMsgID msg = c.make();
    EXPECT_EQ(msg.catalog(), "rz0:messages");
    EXPECT_EQ(msg.key(), c.key);
    ASSERT_EQ(msg.arguments().size(), c.args.size());
    for (std::size_t i = 0; i < c.args.size(); ++i) {
        // Index 2 is the position of std::u16string among the argument alternatives. Literals and
        // string objects must both end up there, as the CannotAddIncompatibleTypes case exercises
        // with one of each.
        ASSERT_EQ(msg.arguments()[i].index(), 2u) << "argument " << i;
        EXPECT_EQ(std::get<std::u16string>(msg.arguments()[i]), c.args[i]) << "argument " << i;
    }
    // Raising sites build argument-less messages in place; both forms must agree.
    if (c.args.empty()) {
        EXPECT_EQ(msg, BaseMsgID("rz0:messages", c.key, 0));
    }
}

// Raises the same message three times, each caught through a different type: std::exception,
// IMsgIDException and the exact Exception<M>. Were `raise` to return, FAIL would leave the test in
// the first block, so the later blocks need no such check of their own.
TEST_P(FrameworkMessageTest, RaisedMessageIsCatchableAsEveryBase) {
    const MessageCase& c = GetParam();
    try {
        c.raise();
        FAIL() << "reportException returned";
    } catch (const std::exception& e) {
        ASSERT_NE(e.what(), nullptr);
        EXPECT_NE(std::string(e.what()), "");
    }

    try {
        c.raise();
    } catch (const IMsgIDException& e) {
        EXPECT_EQ(e.GetBaseMsgIDObj(), c.make());
        // A line of -1 and the absent boost throw_function and throw_file records together show
        // that raising through reportException attaches no source position.
        EXPECT_EQ(e.throwLine(), -1);
        EXPECT_EQ(boost::get_error_info<boost::throw_function>(e), nullptr);
        EXPECT_EQ(boost::get_error_info<boost::throw_file>(e), nullptr);
        // The identifier is computed from the message alone and never changes.
        const std::string id = e.GetID();
        EXPECT_FALSE(id.empty());
        // The identifier asked for a separately built, equal message must match, so it cannot
        // depend on the address or lifetime of the message that was thrown.
        EXPECT_EQ(id, e.get_error_id(c.make()));
        EXPECT_EQ(e.GetID(), id);
        EXPECT_EQ(e.GetID(), id);
    }

    std::unique_ptr<IMsgIDException> exact = c.catchExact(c.raise);
    ASSERT_NE(exact, nullptr) << "not thrown as Exception<" << c.key << ">";
    EXPECT_EQ(exact->GetBaseMsgIDObj(), c.make());
}

TEST_P(FrameworkMessageTest, CloneOutlivesTheOriginalAndRethrowKeepsClassMessageAndId) {
    const MessageCase& c = GetParam();
    std::unique_ptr<IMsgIDException> copy;
    std::string id;
    try {
        c.raise();
    } catch (const IMsgIDException& e) {
        // The clone has to be taken inside the handler, while the original still exists;
        // everything after the block works on the copy alone.
        copy = cloneOf(e);
        id = e.GetID();
    }
    // The caught exception is gone; the clone owns its own message and identifier.
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetBaseMsgIDObj(), c.make());
    EXPECT_EQ(copy->GetID(), id);

    // Rethrowing through the base interface must still throw the derived type. If it sliced the
    // object to a base, catchExact would not match Exception<M> and would answer null.
    std::unique_ptr<IMsgIDException> rethrown = c.catchExact([&] { copy->rethrow(); });
    ASSERT_NE(rethrown, nullptr) << "rethrow changed the class";
    EXPECT_EQ(rethrown->GetBaseMsgIDObj(), c.make());
    EXPECT_EQ(rethrown->GetID(), id);
}

INSTANTIATE_TEST_SUITE_P(AllMessages, FrameworkMessageTest, ::testing::ValuesIn(frameworkMessages()),
                         [](const ::testing::TestParamInfo<MessageCase>& info) { return info.param.key; });

TEST(FrameworkMessageIds, DifferentKeysGiveDifferentIdentifiers) {
    std::vector<std::string> ids;
    for (const MessageCase& c : frameworkMessages()) {
        try {
            c.raise();
        } catch (const IMsgIDException& e) {
            ids.push_back(e.GetID());
        }
    }
    // Must equal the number of cases in frameworkMessages(), so a new message needs this count
    // raised. It also catches a message that was not thrown, which would leave the list short and
    // the pairwise check below weaker.
    ASSERT_EQ(ids.size(), 9u);
    for (std::size_t i = 0; i < ids.size(); ++i)
        for (std::size_t j = i + 1; j < ids.size(); ++j) EXPECT_NE(ids[i], ids[j]);
}

// ---------------------------------------------------------------------------
// The host's invalid-handle error.

using InvalidHandle = component_VANTIX::catalog_class::key_InvalidHandle;

class HostErrorTest : public ::testing::Test {
protected:
    // The handler outlives a single test and the lambdas installed here capture the test's locals
    // by reference. Clearing it keeps a later error from calling into a dead stack frame, also
    // after a fatal assertion.
    void TearDown() override { matrix::detail::setLegacyHqErrorHandler(nullptr); }
};

TEST_F(HostErrorTest, ReportsToTheHostOnceBeforeThrowing) {
    struct Seen {
        int calls = 0;
        // Starts at -1 so that a handler that was never called cannot pass for one called with 0
        // exceptions in flight.
        int inFlightAtCall = -1;
        std::string catalog, key, id;
    } seen;
    matrix::detail::setLegacyHqErrorHandler([&](const IUserException& error) {
        ++seen.calls;
        // Zero here means the throw has not begun; called during unwinding, the handler would see
        // at least 1.
        seen.inFlightAtCall = std::uncaught_exceptions();
        const auto* msgError = dynamic_cast<const IMsgIDException*>(&error);
        // A fatal assertion returns only from the lambda, not from the test. The strings then stay
        // empty and the checks in the catch block fail as well.
        ASSERT_NE(msgError, nullptr);
        seen.catalog = msgError->GetBaseMsgIDObj().catalog();
        seen.key = msgError->GetBaseMsgIDObj().key();
        seen.id = msgError->GetID();
    });

    try {
        hqErrMsgId(InvalidHandle());
        FAIL() << "hqErrMsgId returned";
    } catch (const Exception<InvalidHandle, std::exception, void>& e) {
        EXPECT_EQ(seen.calls, 1);
        EXPECT_EQ(seen.inFlightAtCall, 0) << "the host saw the error only after it was thrown";
        EXPECT_EQ(seen.catalog, "VANTIX:class");
        EXPECT_EQ(seen.key, "InvalidHandle");
        EXPECT_EQ(e.GetBaseMsgIDObj(), BaseMsgID("VANTIX:class", "InvalidHandle", 0));
        EXPECT_TRUE(e.GetBaseMsgIDObj().arguments().empty());
        EXPECT_EQ(e.GetID(), seen.id);
        EXPECT_EQ(e.throwLine(), -1);
    }
}

// An exception leaving the handler takes the place of the InvalidHandle error, and the handler is
// not called a second time for it.
TEST_F(HostErrorTest, WhatTheHostThrowsPropagatesInstead) {
    int calls = 0;
    matrix::detail::setLegacyHqErrorHandler([&](const IUserException&) {
        ++calls;
        throw std::runtime_error("host unwinds");
    });
    EXPECT_THROW(hqErrMsgId(InvalidHandle()), std::runtime_error);
    EXPECT_EQ(calls, 1);
}

TEST_F(HostErrorTest, WithoutAHandlerTheErrorIsStillThrown) {
    EXPECT_THROW(hqErrMsgId(InvalidHandle()), IMsgIDException);
}

// ---------------------------------------------------------------------------
// Host allocation.

struct HostObject {
    long fields[8];
};

// Gets past the allocation and then fails, which separates a constructor failure from a failed
// calloc.
struct ThrowingHostObject {
    ThrowingHostObject() { throw std::runtime_error("constructor failed"); }
};

class HostAllocTest : public ::testing::Test {
protected:
    // The failure budget is shared state. ThrowingConstructorGivesItsBlockBack sets none of its
    // own and needs its allocation to succeed, so a spent budget must not carry over.
    void TearDown() override { foundation::setCallocFailAfter(-1); }
};

TEST_F(HostAllocTest, FailedCallocThrowsTheFoundationAllocationFailure) {
    const long before = foundation::liveHostBlocks();
    // The argument is the number of allocations still allowed: 0 fails the very next one, 1 lets
    // one through and fails the second.
    foundation::setCallocFailAfter(0);
    try {
        foundation::hostNew<HostObject>();
        FAIL() << "hostNew answered an object without memory";
    } catch (const std::bad_alloc& e) {
        // Catching std::bad_alloc alone would also accept the one thrown by plain operator new;
        // the cast pins down the foundation's own class.
        EXPECT_NE(dynamic_cast<const foundation::core::except::detail::bad_alloc_impl*>(&e), nullptr);
        // Its text is the internal foundation exception's.
        EXPECT_EQ(std::string(e.what()),
                  std::string(foundation::core::except::detail::bad_alloc_impl::internal().what()));
    }
    EXPECT_EQ(foundation::liveHostBlocks(), before);
}

TEST_F(HostAllocTest, BlocksAreZeroFilledAndGivenBack) {
    const long before = foundation::liveHostBlocks();
    foundation::setCallocFailAfter(1);
    HostObject* first = foundation::hostNew<HostObject>();
    EXPECT_EQ(foundation::liveHostBlocks(), before + 1);
    // HostObject initialises nothing itself, so the zeros have to come from hostNew.
    for (long f : first->fields) EXPECT_EQ(f, 0);
    // The budget is spent: the next block fails without touching the first.
    EXPECT_THROW(foundation::hostNew<HostObject>(), std::bad_alloc);
    EXPECT_EQ(foundation::liveHostBlocks(), before + 1);
    foundation::hostDelete(first);
    EXPECT_EQ(foundation::liveHostBlocks(), before);
}

TEST_F(HostAllocTest, ThrowingConstructorGivesItsBlockBack) {
    const long before = foundation::liveHostBlocks();
    // The exception type matters: a failed allocation would raise std::bad_alloc and fail this
    // check, so the block really was obtained before the constructor threw.
    EXPECT_THROW(foundation::hostNew<ThrowingHostObject>(), std::runtime_error);
    EXPECT_EQ(foundation::liveHostBlocks(), before);
}

// ---------------------------------------------------------------------------
// UTF-16 and UTF-8.

struct RoundTrip {
    const char* what;
    std::u16string utf16;
    std::string utf8;
};

// Each direction is compared with fixed bytes instead of only with the other, so matching mistakes
// in both converters cannot cancel out. The cases sit on the length limits: U+07FF is the last
// two-byte code point, U+0800 the first of three bytes, U+10000 the first of four. For U+1F600,
// subtracting 0x10000 leaves 0xF600, which splits into the pair D83D DE00.
TEST(Utf, WellFormedTextRoundTrips) {
    // The nul case passes an explicit length of 3; built from the bare literal, both strings would
    // end after "a" and the case would test nothing.
    const std::vector<RoundTrip> cases = {
        {"empty", u"", ""},
        {"ascii", u"UInteger64", "UInteger64"},
        {"embedded nul", std::u16string(u"a\0b", 3), std::string("a\0b", 3)},
        {"two bytes", u"\u00E9\u07FF", "\xC3\xA9\xDF\xBF"},
        {"three bytes", u"\u0800\u20AC\uFFFF", "\xE0\xA0\x80\xE2\x82\xAC\xEF\xBF\xBF"},
        {"surrogate pair", u"\U0001F600", "\xF0\x9F\x98\x80"},
        {"first supplementary", u"\U00010000", "\xF0\x90\x80\x80"},
        {"last code point", u"\U0010FFFF", "\xF4\x8F\xBF\xBF"},
        {"mixed", u"A\u00E9\u20AC\U0001F600z", "A\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80z"},
    };
    for (const RoundTrip& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(fl::i18n::ustring_to_utf8(c.utf16), c.utf8);
        EXPECT_EQ(fl::i18n::utf8_to_ustring(c.utf8), c.utf16);
    }
}

// Checked in one direction only, because the replacement loses the original unit and cannot be
// converted back.
TEST(Utf, UnpairedSurrogatesBecomeReplacementCharacters) {
    const std::string fffd = "\xEF\xBF\xBD";
    // The literals are split before "b" because b is a hexadecimal digit and would otherwise be
    // read as part of the \x escape.
    const std::vector<RoundTrip> cases = {
        {"lone high at end", u"a\xD83D", "a" + fffd},
        {"lone low", std::u16string(u"\xDE00") + u"b", fffd + "b"},
        {"high then letter", std::u16string(u"\xD83D") + u"b", fffd + "b"},
        {"reversed pair", std::u16string(u"\xDE00\xD83D"), fffd + fffd},
    };
    for (const RoundTrip& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(fl::i18n::ustring_to_utf8(c.utf16), c.utf8);
    }
}

// E2 82 followed by z gives one replacement, since both bytes form a valid beginning, and z is
// kept. E0 80 AF gives three: E0 must be followed by A0 to BF, so 80 cannot continue it, and 80
// and AF then stand alone as stray continuation bytes.
TEST(Utf, MalformedUtf8BecomesReplacementCharactersAndKeepsWhatFollows) {
    struct Case {
        const char* what;
        std::string utf8;
        std::u16string utf16;
    };
    // One U+FFFD for each maximal ill-formed subsequence; decoding resumes at the
    // first byte that cannot continue it.
    const std::vector<Case> cases = {
        {"lone continuation", "a\x80z", u"a\uFFFDz"},
        {"invalid lead byte",
         "\xFF"
         "a",
         u"\uFFFDa"},
        {"truncated at end", "a\xE2\x82", u"a\uFFFD"},
        {"truncated before letter", "\xE2\x82z", u"\uFFFDz"},
        {"lead just before end", "a\xE2z", u"a\uFFFDz"},
        {"four-byte lead before letters", "\xF0z9", u"\uFFFDz9"},
        {"overlong slash", "\xC0\xAF", u"\uFFFD\uFFFD"},
        {"overlong three bytes", "\xE0\x80\xAF", u"\uFFFD\uFFFD\uFFFD"},
        {"encoded surrogate", "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},
        {"beyond last code point", "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
        {"five-byte lead", "\xF8\x88\x80\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::u16string out = fl::i18n::utf8_to_ustring(c.utf8);
        EXPECT_EQ(out, c.utf16);
        // Whatever came in, what comes out is well-formed UTF-16.
        EXPECT_EQ(fl::i18n::utf8_to_ustring(fl::i18n::ustring_to_utf8(out)), out);
    }
}

TEST(Utf, UserTextOfAMessageCarriesItsUtf16Arguments) {
    try {
        // The argument mixes a two-byte character with a surrogate pair, so text that passed
        // through a narrow or single-unit conversion would no longer contain it.
        rz::zero::reportException(rz0::messages::NoSuchType(u"T\u00E9\U0001F600"));
    } catch (const IMsgIDException& e) {
        const std::u16string text = e.ToUstringImpl();
        EXPECT_NE(text.find(u"T\u00E9\U0001F600"), std::u16string::npos);
        EXPECT_NE(text.find(IUserException::convert_str(e.GetID())), std::u16string::npos);
    }
}

}  // namespace
