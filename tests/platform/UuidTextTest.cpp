// The framework's strict reading of UUID texts, and the proxy identities that
// rest on it: a text that is not exactly a UUID's names no element.
#include "rz/Builder.hpp"
#include "rz/Model.hpp"
#include "rz/ReferenceCollection.hpp"
#include "rz/UuidText.hpp"
#include "rz/meta/Meta.hpp"

#include <boost/uuid/uuid_io.hpp>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace rz::zero;
using boost::uuids::uuid;

constexpr char kText[] = "1b4e28ba-2fa1-41d2-883f-0016d3cca427";

std::u16string widen(std::string_view s) { return std::u16string(s.begin(), s.end()); }

uuid expected() {
    const uuid u = {
        {0x1b, 0x4e, 0x28, 0xba, 0x2f, 0xa1, 0x41, 0xd2, 0x88, 0x3f, 0x00, 0x16, 0xd3, 0xcc, 0xa4, 0x27}};
    return u;
}

TEST(UuidTextTest, ReadsEitherCaseIntoTheWrittenByteOrder) {
    for (std::string text : {std::string(kText), std::string("1B4E28BA-2FA1-41D2-883F-0016D3CCA427"),
                             std::string("1b4E28bA-2Fa1-41d2-883F-0016d3CCa427")}) {
        SCOPED_TRACE(text);
        ASSERT_TRUE(parseUuidText(text));
        EXPECT_EQ(*parseUuidText(text), expected());
        ASSERT_TRUE(parseUuidText(widen(text)));
        EXPECT_EQ(*parseUuidText(widen(text)), expected());
    }
    EXPECT_EQ(*parseUuidText(std::string_view("00000000-0000-0000-0000-000000000000")), uuid{});
    EXPECT_EQ(boost::uuids::to_string(*parseUuidText(std::string_view(kText))), kText);
}

struct Refused {
    const char* what;
    std::u16string text;
};

std::u16string replaced(std::size_t at, char16_t unit) {
    std::u16string s = widen(kText);
    s[at] = unit;
    return s;
}

TEST(UuidTextTest, RefusesEveryTextThatIsNotExactlyAUuid) {
    const std::u16string t = widen(kText);
    const std::vector<Refused> cases = {
        {"empty", u""},
        {"spaces", u"                                    "},
        {"leading space", u" " + t.substr(1)},
        {"space around", u" " + t + u" "},
        {"no hyphens", u"1b4e28ba2fa141d2883f0016d3cca427"},
        {"no hyphens, padded to 36", u"1b4e28ba2fa141d2883f0016d3cca4270000"},
        {"braces", u"{" + t + u"}"},
        {"braces within 36", u"{" + t.substr(1, 34) + u"}"},
        {"trailing text", t + u"x"},
        {"trailing NUL", t + std::u16string(1, u'\0')},
        {"moved hyphen", u"1b4e28b-a2fa1-41d2-883f-0016d3cca427"},
        {"non-hex digit", replaced(0, u'g')},
        {"embedded NUL", replaced(10, u'\0')},
        {"hyphen for a digit", replaced(3, u'-')},
        {"digit for a hyphen", replaced(8, u'0')},
        {"fullwidth digit", replaced(0, u'\uFF11')},
        {"Arabic-Indic digit", replaced(5, u'\u0661')},
        {"unpaired surrogate", replaced(2, static_cast<char16_t>(0xD800))},
        {"U+0131 first", replaced(0, u'\u0131')},
        {"U+0161 for 'a'", replaced(35, u'\u0161')},
        {"35 characters", t.substr(0, 35)},
        {"URN prefix", u"urn:uuid:" + t},
    };
    for (const Refused& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(parseUuidText(std::u16string_view(c.text)));
        // The narrow reading refuses the ASCII forms alike, and a byte above
        // 0x7f is never taken for the digit it would truncate to.
        std::string narrow;
        for (char16_t u : c.text) narrow += static_cast<char>(u > 0x7f ? 0xB1 : u);
        EXPECT_FALSE(parseUuidText(std::string_view(narrow)));
    }
}

// ---------------------------------------------------------------------------
// Proxy identities.

/// A bare element class that can stand for another element as a proxy.
class Bare final : public ModelElement::Impl {
public:
    Bare(const Model& model, const uuid& id, boost::optional<ProxyId> proxy = boost::none)
        : ModelElement::Impl(model, id) {
        if (proxy) setProxyId(std::move(proxy));
    }
    const meta::Class& getMetaClass() const override { return ModelElement::metaClass(); }
};

/// A reference collection that holds nothing: only its proxy resolution is used.
class NoCollection final : public ReferenceCollection {
public:
    NoCollection() : ReferenceCollection(nullptr, nullptr) {}
    meta::Type getCollectionType() const override { return meta::Type(); }
    bool empty() const override { return true; }
    std::vector<ModelElement> getAllValues() const override { return {}; }
    void replaceProxy(const ModelElement&, unsigned long) override {}
    void resolveAll() override {}
    void resolveLocal() override {}
    void basicAdd(const ModelElement&) override {}
    void basicRemove(const ModelElement&) override {}
    void basicClear() override {}
    void basicCopyValues(const ReferenceCollection&) override {}
    bool basicContainsProxyTo(const ModelElement&) override { return false; }
};

TEST(UuidTextTest, ProxyTextStartingWithU0131NamesNoElement) {
    Model model = Model::create();
    ModelElement live;
    {
        Transaction t = model->beginTransaction();
        live = ModelElement(new Bare(model, expected()));
        live->notifyCreated();
        t.commit();
    }
    const NoCollection collection;
    auto proxyFor = [&](std::u16string text) {
        return ModelElement(new Bare(model, ElementImpl::generateNewUuid(),
                                     ProxyId(ElementId{model->identity(), std::move(text)})));
    };

    // The exact text resolves to the live element, in either case.
    for (const std::u16string& text : {widen(kText), widen("1B4E28BA-2FA1-41D2-883F-0016D3CCA427")}) {
        const ModelElement proxy = proxyFor(text);
        EXPECT_EQ(collection.resolveProxy(proxy).getImpl(), live.getImpl());
        EXPECT_EQ(collection.peekResolveProxy(proxy).getImpl(), live.getImpl());
    }
    // Truncated to 8 bits, U+0131 would read as '1': the proxy must stay a proxy.
    const ModelElement dotless = proxyFor(replaced(0, u'\u0131'));
    EXPECT_EQ(collection.resolveProxy(dotless).getImpl(), dotless.getImpl());
    EXPECT_EQ(collection.peekResolveProxy(dotless).getImpl(), dotless.getImpl());
    const ModelElement padded = proxyFor(u"{" + widen(kText) + u"}");
    EXPECT_EQ(collection.resolveProxy(padded).getImpl(), padded.getImpl());
}

/// A builder of Bare elements, for the proxies a builder makes.
class BareBuilder final : public ModelElement::Builder {
public:
    explicit BareBuilder(const Model& model) : Builder(model, 0) {}
    const meta::Class& getMetaClass() const override { return ModelElement::metaClass(); }

protected:
    ModelElement doCreate(bool, const uuid& id) override { return ModelElement(new Bare(m_model, id)); }
};

TEST(UuidTextTest, BuiltProxyTakesTheUuidOnlyOfAnExactText) {
    Model model = Model::create();
    BareBuilder builder(model);
    const ModelElement exact = builder.createProxy(ProxyId(ElementId{model->identity(), widen(kText)}));
    EXPECT_EQ(exact->getUuid(), expected());
    EXPECT_TRUE(exact->isProxy());

    // A text that only truncates to the UUID's text gets a UUID of its own.
    const ModelElement dotless =
        builder.createProxy(ProxyId(ElementId{model->identity(), replaced(0, u'\u0131')}));
    EXPECT_NE(dotless->getUuid(), expected());
    EXPECT_FALSE(dotless->getUuid().is_nil());
    EXPECT_TRUE(dotless->isProxy());
}

}  // namespace
