// A composite command's list read through its vector, as the host reads the
// number of commands and the first one, and as a copy reads another list: after
// each kind of change, after a change that runs out of memory, after rollback
// (of the outermost frame and of a nested one) and after undo, the vector holds
// exactly the entries, in order, with no empty handle.
#include "Support.hpp"
#include "support/FailingAllocator.hpp"

#include "commands/Commands.hpp"
#include "schema/MetaPackageQorvCommands.hpp"

#include <functional>
#include <new>
#include <optional>
#include <string>
#include <tuple>

using namespace seqtest;
using rz::zero::ElementImpl;
using rz::zero::Transaction;

namespace {

namespace vc = qorv::vd::command;
using List = ElementSequence<Command>;
using Entries = std::vector<const ModelElement::Impl*>;

/// Commands by number: 0 to 11 are the composite's, in order; kSpare + k is the
/// k-th of three commands that no list holds.
using Ids = std::vector<int>;
constexpr int kHeld = 12;
constexpr int kSpare = 100;

/// A composite holding twelve commands, a second composite, and spare commands.
struct Scene {
    explicit Scene(Model& m) : model(m) {
        composite = vc::CompositeCommand::create(model, ElementImpl::generateNewUuid());
        other = vc::CompositeCommand::create(model, ElementImpl::generateNewUuid());
        Transaction fill = model.getImpl()->beginTransaction();
        for (int i = 0; i < kHeld; ++i) {
            held.push_back(vc::AutoGroup::create(model, ElementImpl::generateNewUuid()));
            list().add(held.back());
        }
        for (int k = 0; k < 3; ++k)
            spare.push_back(vc::AutoGroup::create(model, ElementImpl::generateNewUuid()));
        fill.commit();
        model.getImpl()->forgetHistory();
    }

    List& list() { return composite->getCommandsMutable(); }
    List& otherList() { return other->getCommandsMutable(); }
    const vc::AutoGroup& command(int id) const {
        return id >= kSpare ? spare[static_cast<std::size_t>(id - kSpare)]
                            : held[static_cast<std::size_t>(id)];
    }
    Entries of(const Ids& ids) const {
        Entries out;
        for (int id : ids) out.push_back(command(id).getImpl());
        return out;
    }

    Model& model;
    vc::CompositeCommand composite, other;
    std::vector<vc::AutoGroup> held, spare;
};

Ids initial() {
    Ids ids;
    for (int i = 0; i < kHeld; ++i) ids.push_back(i);
    return ids;
}

/// What a change that fails leaves in the list.
enum class OnFailure {
    AsItWas,    // one bracket, rolled back
    EitherWay,  // two brackets: the first one's change stays when the second fails
    Partly      // a bracket per element: the earlier ones stay (not swept)
};

/// One change of the composite's list and what it leaves in it.
struct Change {
    const char* name;
    std::function<void(Scene&)> run;
    std::function<Ids(Ids)> expected;
    OnFailure onFailure = OnFailure::AsItWas;
    /// Run just before the change, apart from it.
    std::function<void(Scene&)> prepare = [](Scene&) {};
};

void PrintTo(const Change& c, std::ostream* os) { *os << c.name; }

const Change kChanges[] = {
    {"EraseTheFirst", [](Scene& s) { s.list().erase(s.list().begin()); },
     [](Ids v) {
         v.erase(v.begin());
         return v;
     }},
    {"EraseInTheMiddle", [](Scene& s) { s.list().erase(s.list().positionAt(5)); },
     [](Ids v) {
         v.erase(v.begin() + 5);
         return v;
     }},
    {"EraseTheLast", [](Scene& s) { s.list().erase(s.list().end() - 1); },
     [](Ids v) {
         v.pop_back();
         return v;
     }},
    {"RangeEraseAtTheFront", [](Scene& s) { s.list().erase(s.list().begin(), s.list().positionAt(4)); },
     [](Ids v) {
         v.erase(v.begin(), v.begin() + 4);
         return v;
     }},
    {"RangeEraseInTheMiddle",
     [](Scene& s) { s.list().erase(s.list().positionAt(3), s.list().positionAt(9)); },
     [](Ids v) {
         v.erase(v.begin() + 3, v.begin() + 9);
         return v;
     }},
    {"ClearThroughTheAdapter", [](Scene& s) { s.list().getGenericInterface()->genericClear(); },
     [](Ids) { return Ids{}; }},
    {"RemoveAnElementRaw", [](Scene& s) { s.list().basicRemove(s.command(6)); },
     [](Ids v) {
         v.erase(v.begin() + 6);
         return v;
     }},
    {"MoveTheFirstToAnotherComposite", [](Scene& s) { s.otherList().add(s.command(0)); },
     [](Ids v) {
         v.erase(v.begin());
         return v;
     }},
    {"MoveEveryOtherOneOut",
     [](Scene& s) {
         for (int i = 0; i < kHeld; i += 2) s.otherList().add(s.command(i));
     },
     [](Ids v) {
         Ids left;
         for (int id : v)
             if (id >= kHeld || id % 2 != 0) left.push_back(id);
         return left;
     },
     OnFailure::Partly},
    {"InsertAtTheFront", [](Scene& s) { s.list().insert(s.list().begin(), s.command(kSpare)); },
     [](Ids v) {
         v.insert(v.begin(), kSpare);
         return v;
     }},
    {"InsertInTheMiddle", [](Scene& s) { s.list().insert(s.list().positionAt(7), s.command(kSpare)); },
     [](Ids v) {
         v.insert(v.begin() + 7, kSpare);
         return v;
     }},
    {"InsertIntoAFullVector", [](Scene& s) { s.list().insert(s.list().positionAt(7), s.command(kSpare)); },
     [](Ids v) {
         v.insert(v.begin() + 7, kSpare);
         return v;
     },
     OnFailure::AsItWas, [](Scene& s) { s.list().m_values.shrink_to_fit(); }},  // the insertion must grow it
    {"InsertAtTheEnd", [](Scene& s) { s.list().insert(s.list().end(), s.command(kSpare)); },
     [](Ids v) {
         v.push_back(kSpare);
         return v;
     }},
    {"InsertAHeldOneAgain", [](Scene& s) { s.list().insert(s.list().positionAt(2), s.command(9)); },
     [](Ids v) {
         v.insert(v.begin() + 2, 9);
         return v;
     }},
    {"EnsureAtWithANewCommand",
     [](Scene& s) {
         auto* adapter = static_cast<List::GenericSequence*>(s.list().getGenericInterface());
         adapter->genericEnsureAt(s.command(kSpare), 4);
     },
     [](Ids v) {
         v.insert(v.begin() + 4, kSpare);
         return v;
     },
     OnFailure::EitherWay},
    {"Add", [](Scene& s) { s.list().add(s.command(kSpare)); },
     [](Ids v) {
         v.push_back(kSpare);
         return v;
     }},
    {"Set", [](Scene& s) { s.list().positionAt(2).set(s.command(kSpare)); },
     [](Ids v) {
         v[2] = kSpare;
         return v;
     }},
    {"CopyAnotherList",
     [](Scene& s) {
         List copy(nullptr, s.list().getCollectionProperty().getImpl(), false);
         copy.basicAdd(s.command(kSpare + 1));
         copy.basicAdd(s.command(3));
         s.list().basicCopyValues(copy);
     },
     [](Ids) {
         return Ids{kSpare + 1, 3};
     }},
};

/// How the change is made and what the list must show afterwards.
enum class Way {
    Committed,       // in its own bracket: the change
    RolledBack,      // inside a transaction rolled back: the list as it was
    Undone,          // in a committed transaction, undone
    InnerRolledBack  // in a nested frame of a transaction that had changed the list
};

const char* nameOf(Way w) {
    switch (w) {
        case Way::Committed:
            return "Committed";
        case Way::RolledBack:
            return "RolledBack";
        case Way::Undone:
            return "Undone";
        case Way::InnerRolledBack:
            return "InnerRolledBack";
    }
    return "";
}

class ListLayout : public ::testing::TestWithParam<std::tuple<Change, Way>> {
protected:
    void SetUp() override { MetaPackageQorvCommands::getInstance(); }

    /// The list and the other composite's, checked as a caller reading them sees them.
    static void expectList(Scene& s, const Ids& ids) {
        EXPECT_TRUE(laidOut(s.list()));
        EXPECT_TRUE(laidOut(s.otherList()));
        EXPECT_EQ(entries(s.list()), s.of(ids));
        EXPECT_EQ(s.composite->hasCommands(), !ids.empty());
    }

    Model model = Model::create();
};

class FailingChange : public ::testing::TestWithParam<Change> {
protected:
    void SetUp() override { MetaPackageQorvCommands::getInstance(); }
    Model model = Model::create();
};

}  // namespace

TEST_P(ListLayout, TheVectorIsTheEntriesInOrder) {
    const auto& [change, way] = GetParam();
    Scene s(model);
    const Ids before = initial(), after = change.expected(before);
    switch (way) {
        case Way::Committed:
            change.prepare(s);
            change.run(s);
            expectList(s, after);
            break;
        case Way::RolledBack: {
            std::optional<Transaction> t(model.getImpl()->beginTransaction());
            change.prepare(s);
            change.run(s);
            expectList(s, after);
            t.reset();
            expectList(s, before);
            break;
        }
        case Way::Undone: {
            Transaction t = model.getImpl()->beginTransaction();
            change.prepare(s);
            change.run(s);
            t.commit();
            ASSERT_TRUE(model.getImpl()->undo());
            expectList(s, before);
            break;
        }
        case Way::InnerRolledBack: {
            std::optional<Transaction> outer(model.getImpl()->beginTransaction());
            // Changed once already: the nested frame records inverses.
            s.list().add(s.command(kSpare + 2));
            Ids touched = before;
            touched.push_back(kSpare + 2);
            {
                std::optional<Transaction> inner(model.getImpl()->beginTransaction());
                change.prepare(s);
                change.run(s);
                expectList(s, change.expected(touched));
            }
            expectList(s, touched);
            outer.reset();
            expectList(s, before);
            break;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Changes, ListLayout,
                         ::testing::Combine(::testing::ValuesIn(kChanges),
                                            ::testing::Values(Way::Committed, Way::RolledBack, Way::Undone,
                                                              Way::InnerRolledBack)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) + "_" +
                                    nameOf(std::get<1>(info.param));
                         });

// Each allocation of the change made to fail in turn: the change either happens
// or its bracket's rollback leaves the list as it was, both in a transaction
// that had changed the list already (whose nested frames record inverses) and
// in a transaction of its own; and the open transaction still rolls back to the
// start.
TEST_P(FailingChange, LeavesTheListWholeAndAsItWas) {
    const Change& change = GetParam();
    if (change.onFailure == OnFailure::Partly) GTEST_SKIP() << "a failure keeps the earlier brackets";
    Scene s(model);
    const Ids before = initial();
    bool anyFailed = false;
    for (const bool inOpenTransaction : {true, false}) {
        SCOPED_TRACE(inOpenTransaction ? "in an open transaction" : "in a transaction of its own");
        bool failed = true;
        long k = 1;
        for (; failed && !HasFatalFailure(); ++k) {
            SCOPED_TRACE("allocation " + std::to_string(k));
            std::optional<Transaction> outer;
            Ids start = before;
            if (inOpenTransaction) {
                outer.emplace(model.getImpl()->beginTransaction());
                s.list().add(s.command(kSpare + 2));
                start.push_back(kSpare + 2);
            }
            change.prepare(s);
            vdtest::alloc::failAt(k);
            try {
                change.run(s);
            } catch (const std::bad_alloc&) {
            }
            failed = vdtest::alloc::injected();
            vdtest::alloc::disarm();
            anyFailed = anyFailed || failed;
            ASSERT_TRUE(laidOut(s.list()));
            ASSERT_TRUE(laidOut(s.otherList()));
            const Entries now = entries(s.list()), done = s.of(change.expected(start));
            if (!failed) {
                ASSERT_EQ(now, done);
            } else if (change.onFailure == OnFailure::AsItWas || now != done) {
                ASSERT_EQ(now, s.of(start));
            }
            // Back to the start: the open transaction rolled back, or what the
            // change's own transactions kept undone.
            outer.reset();
            while (model.getImpl()->canUndo()) ASSERT_TRUE(model.getImpl()->undo());
            ASSERT_TRUE(laidOut(s.list()));
            ASSERT_EQ(entries(s.list()), s.of(before));
        }
    }
    EXPECT_TRUE(anyFailed) << "the change allocates";
}

INSTANTIATE_TEST_SUITE_P(Changes, FailingChange, ::testing::ValuesIn(kChanges),
                         [](const auto& info) { return std::string(info.param.name); });
