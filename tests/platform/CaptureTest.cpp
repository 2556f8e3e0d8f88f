// What the model's transactions capture: random programs of scalar changes,
// appends and clears of a collection, nested frames, commits, rollbacks and
// undo, checked after every step against a plain model that keeps a copy per
// open frame; the collection's property index anywhere the framework can hand
// one out (inside the first 64, beyond them, none at all); and the history an
// edit in a transaction of its own keeps.
#include "rz/Collections.hpp"
#include "rz/Model.hpp"
#include "rz/meta/Meta.hpp"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace rz::zero;
using boost::uuids::uuid;

/// A list of numbers whose appends name their inverse and whose clear does not.
class Numbers final : public AbstractOwnedCollection {
public:
    using AbstractOwnedCollection::AbstractOwnedCollection;
    meta::Type getCollectionType() const override { return meta::Type(); }
    bool empty() const override { return values.empty(); }
    void copyContents(const AbstractOwnedCollection& other) override {
        values = static_cast<const Numbers&>(other).values;
    }
    void push(int v) {
        Operation op(*this);
        modifying(Undo{Undo::Kind::DropFrom, values.size(), {}});
        values.push_back(v);
        op.commit();
    }
    void clear() {
        Operation op(*this);
        modifying();
        values.clear();
        op.commit();
    }
    void undoChange(const Undo& undo) override {
        ASSERT_EQ(undo.kind, Undo::Kind::DropFrom);
        values.resize(undo.position);
    }
    std::vector<int> values;
};

/// The property of the list, with the index under test (made once per index).
meta::Property listProperty(std::uint64_t index) {
    static std::map<std::uint64_t, meta::Property> made;
    if (auto it = made.find(index); it != made.end()) return it->second;
    meta::MetaRegistry* registry = meta::MetaRegistry::getInstance();
    meta::RegistryBuildScope scope(registry);
    Transaction t = registry->getModel()->beginTransaction(true);
    meta::AbstractMetaPackage mp;
    meta::Property p = mp.createProperty(u"numbers", ValueFlags::Sequence, false,
                                         index == 1    ? "1c9d2a3e-7f10-4b2c-9d3e-4f5a6b7c8d01"
                                         : index == 69 ? "1c9d2a3e-7f10-4b2c-9d3e-4f5a6b7c8d02"
                                                       : "1c9d2a3e-7f10-4b2c-9d3e-4f5a6b7c8d03");
    p->setIndex(index);
    t.commit();
    made.emplace(index, p);
    return p;
}

/// How often the list's old value was copied into a storage, over all tallies.
int g_listCopies = 0;

/// An element with a number at index 0 and a list at `listIndex`, among
/// `count` properties, kept as generated elements keep theirs: the old list is
/// a copy, and a list that is empty when copied leaves the copy as it was.
class Tally final : public ModelElement::Impl {
public:
    class Storage final : public ModelElement::Impl::Storage {
    public:
        Storage(const Tally& t, std::uint64_t count)
            : ModelElement::Impl::Storage(t.getUuid(), t.getModel(), t.getMetaClass(), count) {}
        long number = 0;
        std::optional<std::vector<int>> list;
    };

    Tally(const Model& model, const meta::Property& list, std::uint64_t count)
        : ModelElement::Impl(model, generateNewUuid()), numbers(this, list.getImpl()), m_count(count) {}

    const meta::Class& getMetaClass() const override { return ModelElement::metaClass(); }
    Storage* createStorage() const override { return new Storage(*this, m_count); }
    void copyValue(ModelElement::Impl::Storage* storage, std::uint64_t index) const override {
        auto* s = static_cast<Storage*>(storage);
        if (index == 0) s->number = number;
        if (index == numbers.getCollectionProperty().getImpl()->getIndex()) {
            ++g_listCopies;
            if (!numbers.values.empty()) s->list = numbers.values;
        }
    }
    void copyStateFromStorage(ModelElement::Impl::Storage* storage) override {
        auto* s = static_cast<Storage*>(storage);
        if (s->isChanged(0)) number = s->number;
        if (s->isChanged(numbers.getCollectionProperty().getImpl()->getIndex()))
            numbers.values = s->list ? *s->list : std::vector<int>();
        ModelElement::Impl::copyStateFromStorage(storage);
    }

    void setNumber(long v) {
        Model::Impl::Change change(*getModelImpl(), *this, 0);
        number = v;
        change.commit();
    }

    long number = 0;
    Numbers numbers;

private:
    std::uint64_t m_count;
};

struct Plain {
    long number = 0;
    std::vector<int> list;
    bool operator==(const Plain&) const = default;
};
using World = std::vector<Plain>;

std::string describe(const World& w) {
    std::ostringstream out;
    for (const Plain& p : w) {
        out << "{" << p.number << ":";
        for (int v : p.list) out << " " << v;
        out << "} ";
    }
    return out.str();
}

struct IndexCase {
    const char* name;
    std::uint64_t index;
    std::uint64_t count;
    // A list with no storage slot is restored only through the inverses of
    // its changes: the program clears it never.
    bool clears;
};

void PrintTo(const IndexCase& c, std::ostream* os) { *os << c.name; }

class Capture : public ::testing::TestWithParam<IndexCase> {
protected:
    void SetUp() override {
        model = Model::create();
        property = listProperty(GetParam().index);
        Transaction t = model->beginTransaction();
        for (int i = 0; i < 3; ++i) {
            ModelElement e(new Tally(model, property, GetParam().count));
            e->notifyCreated();
            tallies.push_back(e);
        }
        t.commit();
        model->forgetHistory();
    }
    Tally& tally(std::size_t i) const { return static_cast<Tally&>(*tallies[i].getImpl()); }
    World real() const {
        World w;
        for (std::size_t i = 0; i < tallies.size(); ++i)
            w.push_back({tally(i).number, tally(i).numbers.values});
        return w;
    }

    Model model;
    meta::Property property;
    std::vector<ModelElement> tallies;
};

TEST_P(Capture, RandomProgramsMatchAPlainModelAfterEveryStep) {
    for (unsigned seed = 1; seed <= 40; ++seed) {
        std::mt19937 rng(seed);
        auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
        World plain(3);
        std::vector<World> frameStarts;  // the plain model when each open frame began
        std::vector<World> undoable;     // the plain model before each committed transaction
        std::vector<Transaction> frames;
        for (const ModelElement& e : tallies) {
            auto& t = static_cast<Tally&>(*e.getImpl());
            t.number = 0;
            t.numbers.values.clear();
        }
        model->forgetHistory();
        for (int step = 0; step < 300; ++step) {
            const std::size_t i = static_cast<std::size_t>(pick(3));
            const World before = plain;
            std::string what;
            switch (pick(9)) {
                case 0:
                case 1: {
                    const long v = pick(5);
                    what = "set " + std::to_string(v);
                    tally(i).setNumber(v);
                    plain[i].number = v;
                    break;
                }
                case 2:
                case 3: {
                    const int v = pick(100);
                    what = "push " + std::to_string(v);
                    tally(i).numbers.push(v);
                    plain[i].list.push_back(v);
                    break;
                }
                case 4:
                    if (!GetParam().clears) continue;
                    what = "clear";
                    tally(i).numbers.clear();
                    plain[i].list.clear();
                    break;
                case 5:
                    if (frames.size() == 3) continue;
                    what = "begin";
                    frames.push_back(model->beginTransaction());
                    frameStarts.push_back(plain);
                    break;
                case 6:
                    if (frames.empty()) continue;
                    what = "commit";
                    frames.back().commit();
                    frames.pop_back();
                    if (frames.empty()) undoable.push_back(frameStarts.front());
                    frameStarts.pop_back();
                    break;
                case 7:
                    if (frames.empty()) continue;
                    what = "rollback";
                    frames.pop_back();
                    plain = frameStarts.back();
                    frameStarts.pop_back();
                    break;
                case 8:
                    if (!frames.empty()) continue;
                    if (pick(8) == 0) {
                        what = "forget";
                        model->forgetHistory();
                        undoable.clear();
                        break;
                    }
                    what = "undo";
                    ASSERT_EQ(model->undo(), !undoable.empty());
                    if (!undoable.empty()) {
                        plain = undoable.back();
                        undoable.pop_back();
                    }
                    break;
            }
            // A change outside any frame is a transaction of its own.
            if (frames.empty() && what != "commit" && what != "undo" && what != "forget" &&
                what != "rollback")
                undoable.push_back(before);
            ASSERT_EQ(describe(real()), describe(plain))
                << "seed " << seed << ", step " << step << " (" << what << " of " << i << ")";
        }
        while (!frames.empty()) frames.pop_back();
    }
}

TEST_P(Capture, AnAppendInATransactionOfItsOwnKeepsNoCopyOfTheList) {
    Tally& t = tally(0);
    g_listCopies = 0;
    for (int v = 0; v < 500; ++v) t.numbers.push(v);
    EXPECT_EQ(g_listCopies, 0);
    for (int n = 500; n-- > 0;) {
        ASSERT_TRUE(model->undo());
        ASSERT_EQ(t.numbers.values.size(), static_cast<std::size_t>(n));
    }
    EXPECT_FALSE(model->undo());
}

INSTANTIATE_TEST_SUITE_P(Indices, Capture,
                         ::testing::Values(IndexCase{"InTheFirstWord", 1, 2, true},
                                           IndexCase{"BeyondTheFirstWord", 69, 70, true},
                                           IndexCase{"None", ModelElement::Impl::NO_INDEX, 2, false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
