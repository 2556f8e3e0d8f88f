// Random programs of element sequence operations, typed and through the generic
// adapter, checked after every step against a plain model: the sequence's
// vector, handle for handle (nothing but the entries, in order), what each
// query answers, what each refusal raises, the other side of every reference
// (container, opposite end) and every element's reference count. The input picks the property (plain, unique,
// containment, single- or multi-valued opposite end), the Bloom filter threshold and the steps.
#include "support/Raised.hpp"

#include "TestPackage.hpp"

#include "collections/sequences/ElementSequenceImpl.hpp"
#include "rz/Model.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

using namespace seqtest;

namespace {

using Seq = ElementSequence<Node>;

/// Which other side of a reference the sequence keeps in step.
enum class Side { None, Container, SingleOpposite, MultiOpposite };

// One row of the property table: which sequence of the owner to drive and which rules the plain
// model applies to it. The sequence is a pointer to member, so a row is tied to no particular
// owner; each run applies it to its own.
struct Kind {
    const char* name;
    std::unique_ptr<Seq> Owner::Impl::*sequence;
    Side side;
    bool unique;
};

// The first input byte picks a row by its position, so inserting or reordering rows changes what
// an existing input exercises.
const Kind kKinds[] = {
    {"items", &Owner::Impl::items, Side::None, true},
    {"list", &Owner::Impl::list, Side::None, false},
    {"children", &Owner::Impl::children, Side::Container, false},
    {"refs", &Owner::Impl::refs, Side::SingleOpposite, true},
    {"links", &Owner::Impl::links, Side::MultiOpposite, false},
    {"parts", &Owner::Impl::parts, Side::SingleOpposite, false},
    {"remote", &Owner::Impl::remote, Side::None, true},
};

/// Thresholds that run the unique sequences with a filter from the first entry,
/// from a few entries, and never.
const std::size_t kThresholds[] = {0, 3, 1u << 20};

// Numbers 0 to 5 index both the node array and the model's side array. The two numbers after them
// have no slot there, so code must rule them out before indexing.
constexpr int kNodes = 6;
constexpr int kNull = kNodes;          // an empty handle
constexpr int kStranger = kNodes + 1;  // an element of another class (generic operations only)

/// Reads the input one byte at a time; zeros once it is used up.
struct Input {
    const std::uint8_t* data;
    std::size_t size;
    // Answering 0 at the end lets a step that began on the last byte still finish. A lone byte 1,
    // for example, becomes an insert of node 0 at position 0.
    std::uint8_t next() {
        if (size == 0) return 0;
        --size;
        return *data++;
    }
    bool done() const { return size == 0; }
};

[[noreturn]] void fail(const Kind& kind, int step, const std::string& what) {
    std::fprintf(stderr, "sequence %s, step %d: %s\n", kind.name, step, what.c_str());
    std::abort();
}

/// The plain model: the nodes by number, and how the other side of each node
/// refers to the owner (a flag, or a count for a multi-valued opposite end).
struct Expected {
    std::vector<int> entries;
    // Kept apart from the entries because the two can disagree: the basic operations change the
    // entries and leave the other side alone.
    std::array<int, kNodes> side{};

    // Answers the first occurrence, or -1 when there is none. In entries {2, 4, 2}, node 2 is
    // found at 0, and removals and index queries are held to that same choice.
    int find(int n) const {
        auto it = std::find(entries.begin(), entries.end(), n);
        return it == entries.end() ? -1 : static_cast<int>(it - entries.begin());
    }
};

// Applies each step twice, once to the real sequence and once to the plain model, then compares
// the two. Operands are chosen from the model's size, so a difference has to be caught before the
// next step picks a position.
class Program {
public:
    Program(const Kind& kind, Input input)
        : m_kind(kind), m_input(input), m_model(Model::create()), m_owner(Owner::create(m_model)) {
        for (Node& n : m_nodes) n = Node::create(m_model);
        m_stranger = Owner::create(m_model);
        m_seq = (m_owner.getImpl()->*kind.sequence).get();
        // The history has to go before the baseline counts are taken. Otherwise they would include
        // references from the creation records, and later counts, always taken after settling,
        // would come out too low.
        settle();
        for (int i = 0; i < kNodes; ++i) m_baseRefs[i] = m_nodes[i].getImpl()->refCount();
    }
    // The body runs before any member is destroyed, so the model, the owner and the nodes still
    // exist during this call.
    ~Program() { detachAll(); }

    void run() {
        // Every step reads at least its operation byte, so the loop ends with the input. The end
        // is tested only between steps, never in the middle of one.
        for (m_step = 0; !m_input.done(); ++m_step) {
            stepOnce();
            check();
        }
    }

private:
    // --- the model's rules --------------------------------------------------

    bool expectContains(int n) const {
        if (n == kNull) return false;
        // With a single-valued opposite end, membership is answered from the node's side and not
        // from the entries. After a basicAdd on such a sequence the node is among the entries, yet
        // the expected answer is still false.
        if (m_kind.side == Side::SingleOpposite) return m_expected.side[n] != 0;
        return m_expected.find(n) >= 0;
    }
    // A multi-valued opposite end gains one count per addition. The other kinds only set a flag,
    // so adding the same node twice to a non-unique sequence leaves it at 1.
    void sideAdded(int n) {
        if (m_kind.side == Side::MultiOpposite)
            ++m_expected.side[n];
        else if (m_kind.side != Side::None)
            m_expected.side[n] = 1;
    }
    void sideRemoved(int n) {
        // The count stops at zero because an entry put in by basicAdd was never counted, yet can
        // be erased later. For the flag kinds the first removal clears it even if duplicates
        // remain: erasing one of {3, 3} from "children" leaves an entry 3 whose side is 0.
        if (m_kind.side == Side::MultiOpposite) {
            if (m_expected.side[n] > 0) --m_expected.side[n];
        } else if (m_kind.side != Side::None) {
            m_expected.side[n] = 0;
        }
    }
    void expectAdd(int n) {
        // Uniqueness is judged by expectContains here, so "refs" accepts a second entry of a node
        // that only basicAdd had put in.
        if (n == kNull || (m_kind.unique && expectContains(n))) return;
        m_expected.entries.push_back(n);
        sideAdded(n);
    }
    // Gives the index the returned iterator must have: the end for an empty handle, the existing
    // index for a node a unique sequence already holds, otherwise the requested one. Unlike
    // expectAdd, it looks for a held node among the entries, whatever the other side says.
    int expectInsert(int at, int n) {
        if (n == kNull) return static_cast<int>(m_expected.entries.size());
        if (m_kind.unique) {
            const int held = m_expected.find(n);
            if (held >= 0) return held;
        }
        m_expected.entries.insert(m_expected.entries.begin() + at, n);
        sideAdded(n);
        return at;
    }
    /// What iterator::set raises, or "" with the change made.
    std::string expectSet(int at, int n) {
        const int out = m_expected.entries[static_cast<std::size_t>(at)];
        // Has to come before the uniqueness test: putting a node back in its own place is a silent
        // no-op, not a second object.
        if (out == n) return "";
        if (n == kNull) return "CannotAddNonExistentObject";
        if (m_kind.unique && expectContains(n)) return "CannotAddSecondObject";
        sideAdded(n);
        sideRemoved(out);
        m_expected.entries[static_cast<std::size_t>(at)] = n;
        return "";
    }
    void expectErase(int first, int last) {
        // The sides are released while the node numbers can still be read. The range is half open,
        // so first equal to last changes nothing.
        for (int i = first; i < last; ++i) sideRemoved(m_expected.entries[static_cast<std::size_t>(i)]);
        m_expected.entries.erase(m_expected.entries.begin() + first, m_expected.entries.begin() + last);
    }

    // --- the steps ----------------------------------------------------------

    int size() const { return static_cast<int>(m_expected.entries.size()); }
    /// A node, or the empty handle.
    int pickTyped() { return m_input.next() % (kNodes + 1); }
    /// A node, the empty handle or an element of another class.
    int pickGeneric() { return m_input.next() % (kNodes + 2); }
    // A bound of zero or less gives 0 without reading a byte, which also avoids a modulo by zero.
    int positionBelow(int bound) { return bound <= 0 ? 0 : m_input.next() % bound; }
    // Must not be given the stranger's number, which lies past the end of the node array;
    // generic() filters it out first.
    Node typed(int n) const { return n == kNull ? Node() : m_nodes[n]; }
    ModelElement generic(int n) const {
        if (n == kStranger) return m_stranger;
        return typed(n);
    }

    void expectRaised(const std::string& expected, const vdtest::Raised& raised) {
        if (raised.key != expected)
            fail(m_kind, m_step, "raised '" + raised.key + "', expected '" + expected + "'");
    }

    // Operations 0 to 8 use the typed interface, 9 to 18 the generic adapter, and 19 reads all
    // values. Operands are drawn before either side changes, and the model follows the real call,
    // so check() sees both after the same step.
    void stepOnce() {
        auto& adapter = *static_cast<Seq::GenericSequence*>(m_seq->getGenericInterface());
        const int op = m_input.next() % 20;
        switch (op) {
            case 0: {
                const int n = pickTyped();
                m_seq->add(typed(n));
                expectAdd(n);
                break;
            }
            case 1: {
                const int n = pickTyped(), at = positionBelow(size() + 1);
                const auto got = m_seq->insert(m_seq->positionAt(static_cast<std::size_t>(at)), typed(n));
                const int want = expectInsert(at, n);
                if (got - m_seq->begin() != want) fail(m_kind, m_step, "insert answered another position");
                break;
            }
            case 2: {
                if (size() == 0) break;
                const int n = pickTyped(), at = positionBelow(size());
                const vdtest::Raised raised =
                    vdtest::raisedBy([&] { m_seq->positionAt(static_cast<std::size_t>(at)).set(typed(n)); });
                // expectSet does more than name the error: when it answers an empty string it has
                // also made the change in the model.
                expectRaised(expectSet(at, n), raised);
                break;
            }
            case 3: {
                if (size() == 0) break;
                const int at = positionBelow(size());
                const auto next = m_seq->erase(m_seq->positionAt(static_cast<std::size_t>(at)));
                expectErase(at, at + 1);
                // The answer is the position of the entry that followed the erased one. Erasing
                // index 1 of {0, 1, 2} must answer 1, where node 2 now stands; erasing the last
                // entry must answer the end.
                if (next - m_seq->begin() != at) fail(m_kind, m_step, "erase answered another position");
                break;
            }
            case 4: {
                const int first = positionBelow(size() + 1);
                // Keeps first <= last <= size, empty ranges included. With 5 entries and first at
                // 3, last falls between 3 and 5.
                const int last = first + positionBelow(size() - first + 1);
                m_seq->erase(m_seq->positionAt(static_cast<std::size_t>(first)),
                             m_seq->positionAt(static_cast<std::size_t>(last)));
                expectErase(first, last);
                break;
            }
            case 5: {
                const int n = pickTyped();
                if (m_seq->contains(typed(n)) != expectContains(n)) fail(m_kind, m_step, "contains");
                break;
            }
            case 6: {
                const int n = m_input.next() % kNodes;
                m_seq->basicAdd(m_nodes[n]);
                // No uniqueness test and no change of side, so this step can put duplicates even
                // into a unique sequence.
                m_expected.entries.push_back(n);
                break;
            }
            case 7: {
                const int n = m_input.next() % kNodes;
                m_seq->basicRemove(m_nodes[n]);
                const int at = m_expected.find(n);
                if (at >= 0) m_expected.entries.erase(m_expected.entries.begin() + at);
                break;
            }
            case 8:
                if (m_input.next() % 4 != 0) break;  // rare: it empties the sequence
                {
                    // The only operation that opens no bracket: the caller's transaction.
                    rz::zero::Transaction t = m_model.getImpl()->beginTransaction();
                    m_seq->basicClear();
                    t.commit();
                }
                // Only the entries go. The sides stay as they were, so "refs" is still expected to
                // report its former nodes as contained.
                m_expected.entries.clear();
                break;
            case 9: {
                const int n = pickGeneric();
                const vdtest::Raised raised = vdtest::raisedBy([&] { adapter.genericAdd(generic(n)); });
                // A refused element leaves the model untouched, so check() also proves that the
                // refusal changed nothing.
                if (n == kStranger) {
                    expectRaised("CannotAddIncompatibleTypes", raised);
                } else {
                    expectRaised("", raised);
                    expectAdd(n);
                }
                break;
            }
            case 10: {
                const int n = pickGeneric(), at = positionBelow(size() + 1);
                const vdtest::Raised raised = vdtest::raisedBy(
                    [&] { adapter.genericInsert(generic(n), static_cast<unsigned long>(at)); });
                if (n == kStranger) {
                    expectRaised("CannotAddIncompatibleTypes", raised);
                } else {
                    expectRaised("", raised);
                    expectInsert(at, n);
                }
                break;
            }
            case 11: {
                const int n = pickGeneric();
                // The index a held element trades places with must exist.
                const bool held = n < kNodes && m_kind.unique && m_expected.find(n) >= 0;
                const int at = positionBelow(held ? size() : size() + 1);
                const vdtest::Raised raised = vdtest::raisedBy(
                    [&] { adapter.genericEnsureAt(generic(n), static_cast<unsigned long>(at)); });
                if (n == kStranger) {
                    expectRaised("CannotAddIncompatibleTypes", raised);
                } else {
                    expectRaised("", raised);
                    if (n != kNull) {
                        // A node already held trades places with the entry at the index: {0, 1, 2}
                        // with node 2 ensured at 0 becomes {2, 1, 0}. A newly inserted node is
                        // already at the index, and the swap does nothing.
                        const int placed = expectInsert(at, n);
                        std::swap(m_expected.entries[static_cast<std::size_t>(placed)],
                                  m_expected.entries[static_cast<std::size_t>(at)]);
                    }
                }
                break;
            }
            case 12: {
                if (size() == 0) break;
                const int n = pickGeneric(), at = positionBelow(size());
                const vdtest::Raised raised = vdtest::raisedBy(
                    [&] { adapter.genericReplace(generic(n), static_cast<unsigned long>(at)); });
                if (n == kStranger)
                    expectRaised("CannotAddIncompatibleTypes", raised);
                else if (n == kNull)
                    expectRaised("", raised);  // the gate turns it away before the position
                else
                    expectRaised(expectSet(at, n), raised);
                break;
            }
            case 13: {
                const int n = pickGeneric();
                const vdtest::Raised raised = vdtest::raisedBy([&] { adapter.genericRemove(generic(n)); });
                if (n == kStranger) {
                    expectRaised("CannotAddIncompatibleTypes", raised);
                } else {
                    expectRaised("", raised);
                    const int at = n == kNull ? -1 : m_expected.find(n);
                    if (at >= 0) expectErase(at, at + 1);
                }
                break;
            }
            case 14: {
                if (size() == 0) break;
                const int at = positionBelow(size());
                adapter.genericRemoveAt(static_cast<unsigned long>(at));
                expectErase(at, at + 1);
                break;
            }
            case 15:
                if (m_input.next() % 4 != 0) break;
                adapter.genericClear();
                // Unlike basicClear, this releases the other side of every entry as well.
                expectErase(0, size());
                break;
            case 16: {
                const int n = pickGeneric();
                // Queries do not raise for an empty handle or an element of another class; they
                // answer false here and -1 for the index.
                const bool want = n < kNodes && expectContains(n);
                if (adapter.genericContains(generic(n)) != want) fail(m_kind, m_step, "genericContains");
                break;
            }
            case 17: {
                const int n = pickGeneric();
                const int want = n < kNodes ? m_expected.find(n) : -1;
                if (adapter.genericIndexOf(generic(n)) != want) fail(m_kind, m_step, "genericIndexOf");
                break;
            }
            case 18: {
                if (size() == 0) break;
                const int at = positionBelow(size());
                const ModelElement got = adapter.genericAt(static_cast<unsigned long>(at));
                if (got.getImpl() != m_nodes[m_expected.entries[static_cast<std::size_t>(at)]].getImpl())
                    fail(m_kind, m_step, "genericAt");
                break;
            }
            default: {
                const std::vector<ModelElement> all = m_seq->getAllValues();
                if (all.size() != m_expected.entries.size()) fail(m_kind, m_step, "getAllValues");
                break;
            }
        }
    }

    // --- the check after every step ------------------------------------------

    /// The model's records of committed changes hold references to the elements
    /// they touched; dropped, the counts show only the live holders.
    void settle() { m_model.getImpl()->forgetHistory(); }

    void check() {
        // The vector itself, as callers read it: exactly the entries, in order,
        // no empty handle, the order its iterators give.
        const std::vector<Node>& values = m_seq->m_values;
        // Comparing sizes first keeps the indexing into the expected entries below within range.
        if (values.size() != m_expected.entries.size())
            fail(m_kind, m_step,
                 "the vector holds " + std::to_string(values.size()) + " handles, expected " +
                     std::to_string(m_expected.entries.size()));
        for (std::size_t i = 0; i < values.size(); ++i) {
            if (!values[i].getImpl()) fail(m_kind, m_step, "handle " + std::to_string(i) + " is empty");
            if (values[i].getImpl() != m_nodes[m_expected.entries[i]].getImpl())
                fail(m_kind, m_step, "entry " + std::to_string(i) + " differs");
        }
        std::size_t i = 0;
        // The bound test stops an iterator that runs past the vector's end before the vector is
        // indexed there; the test after the loop catches one that stops short.
        for (auto it = m_seq->begin(); it != m_seq->end(); ++it, ++i)
            if (i >= values.size() || it->getImpl() != values[i].getImpl())
                fail(m_kind, m_step, "iteration differs from the vector at " + std::to_string(i));
        if (i != values.size()) fail(m_kind, m_step, "iteration ends early");
        if (m_seq->size() != values.size() || m_seq->empty() != values.empty() ||
            m_seq->getGenericInterface()->size() != values.size())
            fail(m_kind, m_step, "size queries disagree");
        settle();
        for (int i = 0; i < kNodes; ++i) {
            Node::Impl* n = m_nodes[i].getImpl();
            int side = 0;
            switch (m_kind.side) {
                case Side::None:
                    break;
                case Side::Container:
                    side = n->getContainer() == m_owner.getImpl();
                    break;
                case Side::SingleOpposite: {
                    // Two properties share this kind of side but store it in different fields.
                    // Another row of the kind would be read through partOf unless it is told apart
                    // here.
                    const ModelElement& end = m_kind.sequence == &Owner::Impl::refs ? n->referrer : n->partOf;
                    side = end.getImpl() == m_owner.getImpl();
                    break;
                }
                case Side::MultiOpposite:
                    side = static_cast<int>(
                        std::count_if(n->linkedBy->m_values.begin(), n->linkedBy->m_values.end(),
                                      [&](const Owner& o) { return o.getImpl() == m_owner.getImpl(); }));
                    break;
            }
            if (side != m_expected.side[static_cast<std::size_t>(i)])
                fail(m_kind, m_step, "the other side of node " + std::to_string(i) + " differs");
            // Each entry holds exactly one reference, duplicates included. A node with baseline 3
            // that appears twice must count 5.
            const auto occurrences = std::count(m_expected.entries.begin(), m_expected.entries.end(), i);
            if (n->refCount() != m_baseRefs[i] + occurrences)
                fail(m_kind, m_step,
                     "node " + std::to_string(i) + " holds " + std::to_string(n->refCount()) +
                         " references, expected " + std::to_string(m_baseRefs[i] + occurrences));
        }
    }

    const Kind& m_kind;
    Input m_input;
    // Declared before the owner because members are initialised in declaration order and the owner
    // is created in this model.
    Model m_model;
    Owner m_owner;
    std::array<Node, kNodes> m_nodes;
    Owner m_stranger;
    Seq* m_seq = nullptr;
    std::array<std::int32_t, kNodes> m_baseRefs{};
    Expected m_expected;
    int m_step = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Input input{data, size};
    const std::uint8_t head = input.next();
    const Kind& kind = kKinds[head % std::size(kKinds)];
    // The threshold outlives a single input, so it is set each time before the sequences are
    // created. A first byte of 10 gives row 10 % 7 = 3, "refs", and threshold index 10 / 7 = 1,
    // which is 3.
    rz::zero::sequences::setBloomFilterThreshold(
        kThresholds[(head / std::size(kKinds)) % std::size(kThresholds)]);
    TestPackage::get();
    // The program gets a copy of the input that starts after the first byte. Being a temporary, it
    // is destroyed at the end of this statement, before the function returns.
    Program(kind, input).run();
    return 0;
}
