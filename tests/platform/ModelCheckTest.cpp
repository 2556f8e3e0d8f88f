// The framework's model check of reference collections: which elements an owner
// may refer to rests on the models alone, never on the property's cross-model
// flag, which the element sets read for the form of proxy identities.
#include "ReferenceList.hpp"

#include "rz/Model.hpp"
#include "rz/meta/Meta.hpp"
#include "support/Raised.hpp"

#include <gtest/gtest.h>

#include <boost/optional.hpp>

#include <string>
#include <utility>

namespace {

using namespace rz::zero;
using vdtest::raisedKey;
using vdtest::ReferenceList;

/// Two reference properties that differ only in their cross-model flag.
struct Package : meta::AbstractMetaPackage {
    // The instance is made on the first call and kept for the life of the process, so the
    // properties stay valid for whatever refers to them. The constructor is private, which leaves
    // this as the one way to reach them.
    static const Package& get() {
        static const Package* instance = new Package();
        return *instance;
    }

    meta::Property plain, flagged;

private:
    Package() {
        // Both properties are assigned inside the callback, through the captured object, and share
        // flags and package, so the cross-model flag set below is what a differing result would
        // point to.
        buildPackage(u"http://schemas.test/modelcheck", {u"modelcheck"}, [&](const meta::Package&) {
            plain =
                createProperty(u"plain", ValueFlags::Sequence, false, "3c9e5b71-2d48-4f0a-9b6e-1f7a8c2d4e01");
            flagged = createProperty(u"flagged", ValueFlags::Sequence, false,
                                     "3c9e5b71-2d48-4f0a-9b6e-1f7a8c2d4e02");
            flagged.getImpl()->setIsCrossModel(true);
        });
    }
};

/// An element that may be a proxy for an identity.
class Item final : public ModelElement::Impl {
public:
    // Passing boost::none gives an ordinary element. Either way the item gets a fresh UUID of its
    // own, separate from the identity it may stand for.
    Item(const Model& model, boost::optional<ProxyId> proxy)
        : ModelElement::Impl(model, ElementImpl::generateNewUuid()) {
        setProxyId(std::move(proxy));
    }
    const meta::Class& getMetaClass() const override { return ModelElement::metaClass(); }
};

ModelElement item(const Model& model) { return ModelElement(new Item(model, boost::none)); }

/// A proxy living in `home` whose identity names `target`'s model.
ModelElement proxyFor(const Model& home, const ModelElement& target, bool crossModel) {
    // The identity is read from the target, not from the home model, so a proxy can live in one
    // model and name another. For the identity's form only the presence of the optional string is
    // varied.
    const ModelElement::Impl* t = target.getImpl();
    ProxyId id(ElementId{t->getModelImpl()->identity(), t->identifier()},
               crossModel ? boost::optional<std::u16string>(u"x") : boost::none);
    return ModelElement(new Item(home, std::move(id)));
}

TEST(ModelCheck, OnlyTheModelsDecideWhatAnOwnerMayReferTo) {
    const Package& pk = Package::get();
    // Without these two checks both rounds of the loop below could run with the same flag, and
    // agreement between them would show nothing.
    ASSERT_FALSE(pk.plain.getImpl()->isCrossModel());
    ASSERT_TRUE(pk.flagged.getImpl()->isCrossModel());
    Model here = Model::create(), elsewhere = Model::create();
    const ModelElement owner = item(here), near = item(here), far = item(elsewhere);
    struct Case {
        const char* what;
        ModelElement element;
        bool refused;
    };
    // The model that is named decides, not the one the proxy lives in: a proxy for near is
    // accepted although it lives in elsewhere, and a proxy for far is refused although it lives in
    // the owner's own model.
    const Case cases[] = {
        {"an element of the owner's model", near, false},
        {"an element of another model", far, true},
        {"a local proxy naming the owner's model", proxyFor(elsewhere, near, false), false},
        {"a cross-model proxy naming the owner's model", proxyFor(elsewhere, near, true), false},
        {"a local proxy naming another model", proxyFor(here, far, false), true},
        {"a cross-model proxy naming another model", proxyFor(here, far, true), true},
    };
    for (const meta::Property* p : {&pk.plain, &pk.flagged}) {
        ReferenceList<ModelElement> owned(owner.getImpl(), p->getImpl());
        // With no owner there is no model to compare against, so this list has to accept all six
        // cases, including the three that the owned list refuses.
        ReferenceList<ModelElement> detached(nullptr, p->getImpl());
        for (const Case& c : cases) {
            const std::string flag = p->getImpl()->isCrossModel() ? "flag set: " : "flag clear: ";
            EXPECT_EQ(raisedKey([&] { owned.checkCompatibleModel(c.element.getImpl()); }),
                      c.refused ? "CannotCreateCrossModelAssociation" : "")
                << flag << c.what;
            EXPECT_EQ(raisedKey([&] { detached.checkCompatibleModel(c.element.getImpl()); }), "")
                << flag << c.what << ", without an owner";
        }
        // A null element belongs to no model and is accepted even by the list that has an owner.
        EXPECT_EQ(raisedKey([&] { owned.checkCompatibleModel(nullptr); }), "");
    }
}

}  // namespace
