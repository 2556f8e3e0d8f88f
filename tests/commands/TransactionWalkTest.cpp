// A seeded random walk of transactions over commands of every class: typed and
// reflective sets of every own property, edits of the UUID sequences, composite
// adds, moves and erases, creations and destructions, nested transactions
// committed or rolled back, and undo. After every rollback and undo each element
// ever made (destroyed and rolled-back ones included) must read, reflectively,
// as it did when the undone span began; a call that fails must leave every
// element as it was.
#include "Support.hpp"

#include "schema/SchemaTable.hpp"

#include <boost/uuid/nil_generator.hpp>

#include <map>
#include <random>
#include <sstream>

namespace cmdtest {
namespace {

using rz::zero::AbstractOwnedCollection;
using rz::zero::AbstractPrimitiveCollection;
using rz::zero::ReferenceCollection;
using rz::zero::Transaction;
using vc::CompositeCommand;

/// What one element reads as: its validity, container and every property of
/// its class, each as its reflective read answers it.
struct ElementState {
    bool valid = false;
    const ModelElement::Impl* container = nullptr;
    std::vector<Value> singles;
    std::vector<std::vector<Value>> primitiveLists;
    std::vector<std::vector<const ModelElement::Impl*>> referenceLists;
};

using Snapshot = std::map<const ModelElement::Impl*, ElementState>;

ElementState stateOf(const ModelElement& e) {
    ElementState s;
    s.valid = static_cast<bool>(e);
    s.container = e->getContainer();
    for (const Property& p : e->getMetaClass().getImpl()->getAllProperties()) {
        Value v = e->getPropertyValue(p, Tag::NO_PROXY_RESOLVE);
        if (!v.getMeta().isCollection()) {
            s.singles.push_back(std::move(v));
            continue;
        }
        auto* owned = static_cast<AbstractOwnedCollection*>(v.getPayload());
        if (auto* refs = dynamic_cast<ReferenceCollection*>(owned)) {
            std::vector<const ModelElement::Impl*> held;
            for (const ModelElement& h : refs->getAllValuesAndProxies()) held.push_back(h.getImpl());
            s.referenceLists.push_back(std::move(held));
        } else {
            s.primitiveLists.push_back(static_cast<AbstractPrimitiveCollection*>(owned)->getAllValues());
        }
    }
    return s;
}

bool sameValues(const std::vector<Value>& a, const std::vector<Value>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i].getCount() != b[i].getCount() || !a[i].equals(b[i])) return false;
    return true;
}

/// Where `now` differs from `then`, in words; empty when it does not. Elements
/// made after `then` was taken must be gone (no longer valid) again.
std::string differences(const Snapshot& then, const Snapshot& now) {
    std::ostringstream out;
    for (const auto& [e, state] : now) {
        auto it = then.find(e);
        if (it == then.end()) {
            if (state.valid) out << "  an element made since is still valid\n";
            continue;
        }
        const ElementState& was = it->second;
        if (was.valid != state.valid) out << "  validity " << was.valid << " -> " << state.valid << "\n";
        if (was.container != state.container) out << "  container changed\n";
        if (!sameValues(was.singles, state.singles)) out << "  a single value changed\n";
        if (was.primitiveLists.size() != state.primitiveLists.size()) out << "  list count changed\n";
        for (std::size_t i = 0; i < was.primitiveLists.size() && i < state.primitiveLists.size(); ++i)
            if (!sameValues(was.primitiveLists[i], state.primitiveLists[i]))
                out << "  a UUID sequence changed\n";
        if (was.referenceLists != state.referenceLists) out << "  a command list changed\n";
    }
    return out.str();
}

class Walk {
public:
    explicit Walk(unsigned seed) : m_random(seed) {
        for (const schema::ClassRow& row : schema::kCommandClasses) m_classes.push_back(row.member);
        for (const schema::ClassRow& row : schema::kTestClasses) m_classes.push_back(row.member);
        for (int i = 0; i < 6; ++i) m_uuids.push_back(rz::zero::ElementImpl::generateNewUuid());
        model.getImpl()->addListener(&m_log);
        // A few of every class to start with, committed.
        for (int i = 0; i < 2; ++i)
            for (std::size_t c = 0; c < m_classes.size(); ++c) create(c);
        create(classIndexOf(CompositeCommand::metaClass()));
        m_undoable.clear();
    }
    ~Walk() { model.getImpl()->removeListener(&m_log); }

    /// Runs `steps` steps; answers the first mismatch found, with the step.
    std::string run(int steps) {
        for (m_step = 0; m_step < steps; ++m_step) {
            std::string problem = step();
            if (!problem.empty()) return "step " + std::to_string(m_step) + ": " + problem;
        }
        while (!m_frames.empty()) {
            std::string problem = rollBack();
            if (!problem.empty()) return "final rollback: " + problem;
        }
        return {};
    }

    Model model = Model::create();

private:
    Snapshot snapshot() const {
        Snapshot s;
        for (const ModelElement& e : m_elements) s.emplace(e.getImpl(), stateOf(e));
        return s;
    }

    std::size_t pick(std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(m_random); }
    int percent() { return static_cast<int>(pick(100)); }

    std::size_t classIndexOf(const Class& cls) const {
        MetaPackageQorvCommands* mp = MetaPackageQorvCommands::getInstance();
        for (std::size_t i = 0; i < m_classes.size(); ++i)
            if ((mp->*m_classes[i]).getImpl() == cls.getImpl()) return i;
        return 0;
    }

    void create(std::size_t c) {
        const Class& cls = MetaPackageQorvCommands::getInstance()->*m_classes[c];
        ModelElement made = cls.getImpl()->instantiateBuilder(model)->create(boost::uuids::nil_uuid());
        m_elements.push_back(made);
    }

    /// An element of the walk, valid or not; of class `cls` when given.
    ModelElement any(const Class* cls = nullptr) {
        std::vector<const ModelElement*> fitting;
        for (const ModelElement& e : m_elements)
            if (!cls || e->getMetaClass().getImpl() == cls->getImpl()) fitting.push_back(&e);
        if (fitting.empty()) return ModelElement();
        // Mostly valid ones, so that the walk changes something.
        for (int tries = 0; tries < 4; ++tries) {
            const ModelElement* e = fitting[pick(fitting.size())];
            if (*e || tries == 3) return *e;
        }
        return ModelElement();
    }

    /// One change of the model, through one of the roads into it.
    void change() {
        const int what = percent();
        if (what < 25) {  // typed set
            const SingleCase& c = singleCases()[pick(singleCases().size())];
            const Class cls = c.cls();
            if (ModelElement e = any(&cls); e.getImpl()) c.set(e, static_cast<int>(pick(3)));
        } else if (what < 40) {  // reflective set
            const SingleCase& c = singleCases()[pick(singleCases().size())];
            const Class cls = c.cls();
            if (ModelElement e = any(&cls); e.getImpl())
                e->setPropertyValue(c.property(), c.box(static_cast<int>(pick(3))), Tag::PUBLIC_ACCESS);
        } else if (what < 52) {  // UUID sequence edit
            const SequenceCase& c = sequenceCases()[pick(sequenceCases().size())];
            if (c.kind != "uuid_seq") return;
            const Class cls = c.cls();
            ModelElement e = any(&cls);
            if (!e.getImpl()) return;
            auto& s = *static_cast<vc::detail::UuidSequence*>(c.getMutable(e));
            const boost::uuids::uuid u = m_uuids[pick(m_uuids.size())];
            switch (pick(4)) {
                case 0:
                    s.push_back(u);
                    break;
                case 1:
                    s.genericRemove(Samples<boost::uuids::uuid>::box(u));
                    break;
                case 2:
                    s.clear();
                    break;
                default:
                    s.push_back(u);
                    s.push_back(m_uuids[pick(m_uuids.size())]);
                    break;
            }
        } else if (what < 68) {  // composite add or move (possibly a cycle, refused)
            const Class composite = CompositeCommand::metaClass();
            CompositeCommand into(any(&composite));
            const Command member(any());
            if (into.getImpl() && member.getImpl()) into.getImpl()->getCommandsMutable().add(member);
        } else if (what < 74) {  // composite erase
            const Class composite = CompositeCommand::metaClass();
            CompositeCommand from(any(&composite));
            if (!from.getImpl()) return;
            auto& list = from.getImpl()->getCommandsMutable();
            if (list.size() != 0) list.erase(list.positionAt(pick(list.size())));
        } else if (what < 84) {  // create
            create(pick(m_classes.size()));
        } else if (what < 88) {  // create into a composite
            const Class composite = CompositeCommand::metaClass();
            CompositeCommand into(any(&composite));
            if (!into.getImpl()) return;
            const Class& cls = MetaPackageQorvCommands::getInstance()->*m_classes[pick(m_classes.size())];
            std::unique_ptr<ModelElement::Builder> b = cls.getImpl()->instantiateBuilder(model);
            m_elements.push_back(
                into.getImpl()->createIntoCommands(Command::BuilderWrapper(*b), boost::uuids::nil_uuid()));
        } else {  // destroy
            if (ModelElement e = any(); e.getImpl()) {
                if (pick(2) == 0)
                    e->destroy();
                else
                    e->destroyRecursively();
            }
        }
    }

    /// Destroying runs in a transaction; so does every change outside one.
    void changeChecked(std::string& problem) {
        const bool outermost = m_frames.empty();
        const int commitsBefore = m_log.commits;
        Snapshot before = snapshot();
        try {
            if (outermost && percent() < 50) {
                Transaction t = model.getImpl()->beginTransaction(false);
                change();
                t.commit();
            } else {
                // At the top level a change brings its own transaction, or (a
                // destruction) is refused without one.
                change();
            }
        } catch (const foundation::core::except::IMsgIDException&) {
            // A refused change changes nothing.
            const std::string d = differences(before, snapshot());
            if (!d.empty()) problem = "a refused change left differences:\n" + d;
            return;
        }
        if (outermost && m_log.commits == commitsBefore + 1)
            m_undoable.push_back(std::move(before));
        else if (outermost && m_log.commits != commitsBefore)
            m_undoable.clear();  // more than one record: not followed further
    }

    std::string rollBack() {
        Frame frame = std::move(m_frames.back());
        m_frames.pop_back();
        frame.transaction.reset();  // destroyed without a commit
        const std::string d = differences(frame.before, snapshot());
        return d.empty() ? std::string()
                         : "rollback of depth " + std::to_string(m_frames.size() + 1) + ":\n" + d;
    }

    std::string step() {
        std::string problem;
        const int what = percent();
        if (what < 10 && m_frames.size() < 4) {
            const bool outermost = m_frames.empty();
            Frame f{snapshot(), std::make_unique<Transaction>(model.getImpl()->beginTransaction(false)), 0};
            f.commitsBefore = m_log.commits;
            if (outermost) m_undoable.push_back(f.before);
            m_frames.push_back(std::move(f));
        } else if (what < 17 && !m_frames.empty()) {
            m_frames.back().transaction->commit();
            m_frames.pop_back();
        } else if (what < 22 && !m_frames.empty()) {
            const bool outermost = m_frames.size() == 1;
            problem = rollBack();
            if (outermost) m_undoable.pop_back();
        } else if (what < 27 && m_frames.empty()) {
            if (m_undoable.empty()) return {};
            Snapshot then = std::move(m_undoable.back());
            m_undoable.pop_back();
            if (!model.getImpl()->undo()) return "nothing to undo";
            const std::string d = differences(then, snapshot());
            if (!d.empty()) problem = "undo:\n" + d;
        } else {
            changeChecked(problem);
        }
        return problem;
    }

    struct Frame {
        Snapshot before;
        std::unique_ptr<Transaction> transaction;
        int commitsBefore;
    };

    std::mt19937 m_random;
    std::vector<Class MetaPackageQorvCommands::*> m_classes;
    std::vector<boost::uuids::uuid> m_uuids;
    std::vector<ModelElement> m_elements;
    std::vector<Frame> m_frames;
    // The state before each committed outermost transaction not undone yet.
    std::vector<Snapshot> m_undoable;
    ChangeLog m_log;
    int m_step = 0;
};

TEST(TransactionWalk, RollbackAndUndoRestoreEveryElementExactly) {
    MetaPackageQorvCommands::getInstance();
    for (unsigned seed : {1u, 2u, 3u, 4u, 5u, 6u}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        Walk walk(seed);
        const std::string problem = walk.run(600);
        EXPECT_TRUE(problem.empty()) << problem;
    }
}

}  // namespace
}  // namespace cmdtest
