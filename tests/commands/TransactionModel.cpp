/*
 * Runs a program of changes, decoded from input bytes, against the real library and against a
 * plain model kept beside it, and reports the first step after which the two differ. Each step
 * plans a change from the current model state, predicting its outcome and the next state, then
 * makes the real call and adopts the prediction only if the outcome matches. Transactions,
 * rollbacks and undo swap whole saved states in the same way. Elements are known by their index in
 * one growing list, which states, handles and messages share, so each state must stay as long as
 * that list.
 */
#include "TransactionModel.hpp"

#include "Support.hpp"

#include "TestPackage.hpp"

#include "collections/sets/UnorderedElementSet.hpp"
#include "commands/CompositeCommand.hpp"

#include <boost/uuid/nil_generator.hpp>

#include <algorithm>
#include <array>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

namespace txnmodel {
namespace {

using namespace cmdtest;
using rz::zero::Transaction;
using rz::zero::UnorderedElementSet;
using seqtest::Holder;
using seqtest::Node;
using seqtest::Owner;
using seqtest::TestPackage;
using vc::CompositeCommand;
using Uuid = boost::uuids::uuid;
using UuidSequence = vc::detail::UuidSequence;
using CompositeSet = UnorderedElementSet<CompositeCommand>;

/// The bytes of the input, one choice at a time; zeros once they are used up.
class Choices {
public:
    // Only the pointer is kept, so the bytes must outlive this object. A copy reads on from the
    // same position on its own.
    Choices(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}
    std::uint8_t byte() {
        if (m_size == 0) return 0;
        --m_size;
        // Advances after reading, so each byte decides one choice and equal input gives an equal
        // sequence of choices.
        return *m_data++;
    }
    /// A number below `n` (at least 1).
    std::size_t below(std::size_t n) {
        // One byte is enough up to 256; a larger `n` takes a second, the first being the high one.
        // With n = 300 and the bytes 1 and 50, v is 1 * 256 + 50 = 306 and the result 6. Zero for
        // `n` would divide by zero, so callers first make sure that there is something to choose
        // from.
        std::size_t v = byte();
        if (n > 256) v = v << 8 | byte();
        return v % n;
    }
    // Asked only between steps. A step that uses up the bytes on its way still finishes, with
    // zeros for the rest of its choices.
    bool done() const { return m_size == 0; }

private:
    const std::uint8_t* m_data;
    std::size_t m_size;
};

// ---------------------------------------------------------------------------
// The plain model.

enum class Kind { Command, Owner, Node, Holder };
/// The property through which an element is contained.
enum class Containing { None, Commands, BagChildren };
/// The sets of an Owner, one of each kind of upkeep.
enum SetKind { Bag, BagRefs, BagLinks, BagChildren, BagParts, BagRemote, kSetKinds };
// Indexed by SetKind, so the entries must stay in the order of the enumerators. Each one points to
// the member that owns the set, not to the set itself; planOwnerSet and compare apply it to an
// Owner.
std::unique_ptr<UnorderedElementSet<Node>> Owner::Impl::*const kSets[kSetKinds] = {
    &Owner::Impl::bag,         &Owner::Impl::bagRefs,  &Owner::Impl::bagLinks,
    &Owner::Impl::bagChildren, &Owner::Impl::bagParts, &Owner::Impl::bagRemote};
// In the same order as kSets, for the trace and the messages.
const char* const kSetNames[kSetKinds] = {"bag",         "bagRefs",  "bagLinks",
                                          "bagChildren", "bagParts", "bagRemote"};

/// A pending proxy's identity: the node it stands for, and whether it is a
/// cross-model identity.
using Identity = std::pair<int, bool>;

// The expected content of one set. Members and pending proxies are kept apart because some
// operations touch only one of them: basicClear drops the members, a generic clear drops both.
struct SetModel {
    // Element ids. A sorted set, since the order in which the real set yields its members is not
    // compared.
    std::set<int> members;
    // The mapped number is an index into m_proxies, so a swap of one proxy for another of equal
    // identity is noticed.
    std::map<Identity, int> pending;  // the proxy kept for each identity
};

/// What one element holds. An element whose creation was taken back is no
/// longer known: only its validity is compared, since nothing restores what it
/// holds.
struct ElementModel {
    // Set to false only by pad, together with `valid`. An unknown element is therefore never a
    // valid one.
    bool known = true;
    bool valid = true;
    // The id of the containing element, -1 for none. It can name a composite or an Owner whose
    // list no longer holds this element, because basicClear empties a list without telling what
    // was in it.
    int container = -1;
    Containing containing = Containing::None;
    // Sample numbers 0 to 2, in the order of ClassInfo::singles; 0 is the value at construction.
    std::vector<int> singles;             // the sample each single property holds
    // The order and repeated values count: compare matches position by position.
    std::vector<std::vector<int>> uuids;  // per UUID sequence, indices into the pool
    // Ids in list order. The same id can stand here twice, and a Holder that has this composite in
    // its set is listed without being contained by it.
    std::vector<int> commands;            // a composite's
    // Empty for other kinds, so it may be indexed by a SetKind only after the element is known to
    // be an Owner.
    std::vector<SetModel> sets;           // an Owner's, one per SetKind
    // Owner ids, -1 for none. Each holds a single owner, so a later insertion into another Owner's
    // set overwrites it while the earlier Owner keeps its member.
    int referrer = -1, partOf = -1;       // a Node's
    // Owner ids in the order in which they were linked, which compare checks too.
    std::vector<int> linkedBy;
    std::set<int> composites;  // a Holder's
};
using State = std::vector<ElementModel>;

// What a change is expected to do. With Either the model cannot tell, so neither a success nor a
// refusal counts as a problem, and the model state is left as it was.
enum class Outcome { Succeeds, Fails, Either };

/// One change as the model expects it, and the call that makes it.
struct Plan {
    // The text for the trace, fixed before the call is made so that a failing call is described as
    // well.
    std::string what;
    Outcome outcome = Outcome::Succeeds;
    /// Whether a success outside any transaction leaves a record to undo.
    bool opens = true;
    // Starts as a copy of the present state and is adopted only when the outcome is Succeeds. The
    // rules may thus leave it half changed when they answer Fails or Either.
    State next;  // the model after a success
    // Runs after the planning function has returned, so it captures handles and numbers by value;
    // references are captured only to entries of the static case tables.
    std::function<void()> run;
    /// For a change whose refusal the model leaves to the library: fixes the
    /// plan once the key raised (empty for none) is known.
    std::function<void(const std::string& raised, Plan&)> settle;
};

/// An element class of the program.
struct ClassInfo {
    // The short name, which messages join with the element id, as in "Node#30".
    std::string name;
    // Compared by its Impl pointer to find the properties of the class, and used to make builders.
    Class meta;
    Kind kind = Kind::Command;
    // True for CompositeCommand alone. Its kind is Command like that of the other commands, so
    // code that needs its list must ask for this flag.
    bool composite = false;
    std::function<ModelElement(const Model&)> create;  // the typed create
    std::vector<std::size_t> singles;                  // into singleCases()
    /// Per single property, which samples are equal values (a boolean's second
    /// sample is its first).
    std::vector<std::array<std::array<bool, 3>, 3>> sameSamples;
    // Stays empty for the test classes, which keeps planUuidSequence from picking them.
    std::vector<std::size_t> uuidSequences;  // into sequenceCases()
};

/// The classes, made once: every program has the same.
const std::vector<ClassInfo>& classTable() {
    // Built on first use and shared by every Program. The case tables it indexes are static as
    // well, so the indices stay good for the whole run.
    static const std::vector<ClassInfo> table = [] {
        std::vector<ClassInfo> out;
        // The command classes come first and the three test classes after them. A class index
        // taken from the input depends on this order.
        vc::AllClasses::forEach([&](auto cls) {
            using X = typename decltype(cls)::type;
            ClassInfo info;
            info.name = X::Row::name;
            info.meta = X::metaClass();
            info.kind = Kind::Command;
            info.composite = std::is_same_v<X, CompositeCommand>;
            info.create = [](const Model& m) -> ModelElement {
                return X::create(m, rz::zero::ElementImpl::generateNewUuid());
            };
            // Matches by the Impl of the class that owns the property, so a class gets its own
            // properties and not those it inherits.
            for (std::size_t i = 0; i < singleCases().size(); ++i)
                if (singleCases()[i].cls().getImpl() == info.meta.getImpl()) {
                    info.singles.push_back(i);
                    std::array<std::array<bool, 3>, 3> same{};
                    // Found by boxing sample a and asking whether the box holds sample b. For a
                    // boolean, samples 0, 1 and 2 are false, true and false, so same[0][2] and
                    // same[2][0] come out true. planSingle needs this to tell an unchanged value
                    // from a change.
                    for (int a = 0; a < 3; ++a)
                        for (int b = 0; b < 3; ++b)
                            same[a][b] = singleCases()[i].boxHolds(singleCases()[i].box(a), b);
                    info.sameSamples.push_back(same);
                }
            // The check of the kind is what permits the casts to UuidSequence in planUuidSequence
            // and compare.
            for (std::size_t i = 0; i < sequenceCases().size(); ++i)
                if (sequenceCases()[i].kind == "uuid_seq" &&
                    sequenceCases()[i].cls().getImpl() == info.meta.getImpl())
                    info.uuidSequences.push_back(i);
            out.push_back(std::move(info));
        });
        // Adds a class of the test package, without single properties or UUID sequences, so only
        // the set, creation, destruction and list changes reach its elements.
        auto testClass = [&](const char* name, const Class& meta, Kind kind,
                             ModelElement (*create)(const Model&)) {
            ClassInfo info;
            info.name = name;
            info.meta = meta;
            info.kind = kind;
            info.create = create;
            out.push_back(std::move(info));
        };
        testClass("Owner", Owner::metaClass(), Kind::Owner,
                  [](const Model& m) -> ModelElement { return Owner::create(m); });
        testClass("Node", Node::metaClass(), Kind::Node,
                  [](const Model& m) -> ModelElement { return Node::create(m); });
        testClass("Holder", Holder::metaClass(), Kind::Holder,
                  [](const Model& m) -> ModelElement { return Holder::create(m); });
        return out;
    }();
    return table;
}

// A proxy and what it stands for. Two entries can have equal identities but different handles,
// which lets a test add one and remove it through the other.
struct ProxyInfo {
    Node handle;
    Identity identity;
};

// One run: the real model, the expected state and the open transactions, moved forward together.
// The planning functions only read the expected state and write to a copy; change, endFrame, undo
// and add are what alter it. Ids are never reused, and an element stays listed after its creation
// was taken back.
class Program {
public:
    explicit Program(Choices choices);
    Program(const Program&) = delete;
    ~Program();
    std::string run(int maxSteps);

private:
    // --- elements ------------------------------------------------------------
    std::size_t classOf(Kind kind) const;
    // The state of an element just created, before anything contains it.
    ElementModel fresh(std::size_t cls) const;
    int add(const ModelElement& e, std::size_t cls);
    // The id must be an index into m_elements; the negative answers of pick and idOf must not get
    // here.
    const ClassInfo& info(int id) const { return m_classes[m_elements[static_cast<std::size_t>(id)].cls]; }
    Kind kindOf(int id) const { return info(id).kind; }
    const ModelElement& handle(int id) const { return m_elements[static_cast<std::size_t>(id)].handle; }
    std::string name(int id) const;
    // The answer is -1 for null and -2 for an element this program has not registered, so the two
    // differ in a comparison.
    int idOf(const ModelElement::Impl* e) const;
    /// An element that `fits`, mostly a valid one; -1 when none fits.
    int pick(const std::function<bool(int)>& fits);
    // The constructor makes elements of every kind and none is ever unlisted, so this finds one,
    // though it may be invalid.
    int pickOf(Kind kind) {
        return pick([&](int i) { return kindOf(i) == kind; });
    }
    int pickComposite() {
        return pick([&](int i) { return info(i).composite; });
    }
    /// Elements whose creation was taken back are no longer known.
    void pad(State& s) const;
    // The reference points into m_now and ends when m_now is replaced or grows. Planning functions
    // may hold it because they change only the copy in their Plan.
    const ElementModel& now(int id) const { return m_now[static_cast<std::size_t>(id)]; }

    // --- the model's rules -----------------------------------------------------
    /// `e` comes to be contained by `container` through `by`: refused when it
    /// would contain itself; it leaves the list of the container it had.
    Outcome contain(State& s, int e, int container, Containing by) const;
    // Works on any state passed in, normally the `next` of a plan, and calls itself for what the
    // element contains.
    Outcome destroy(State& s, int e, bool recursive) const;
    Outcome insertIntoSet(State& s, int owner, SetKind k, int node, bool failingEnd) const;
    // Expects a node that the set holds; the callers check that first.
    Outcome eraseFromSet(State& s, int owner, SetKind k, int node) const;
    Outcome insertProxy(State& s, int owner, SetKind k, std::size_t proxy) const;

    // --- the steps -------------------------------------------------------------
    std::string step();
    // `inTransaction` tells the planners whether a transaction is open when the call runs;
    // `wrapped` says that this step has to open one itself.
    std::string change(bool inTransaction, bool wrapped);
    // Every plan starts from the present state, so a planner that expects no change has nothing to
    // write.
    Plan plan(std::string what) const {
        Plan p;
        p.what = std::move(what);
        p.next = m_now;
        return p;
    }
    Plan planSingle();
    Plan planUuidSequence();
    Plan planComposite(bool inTransaction);
    Plan planOwnerSet(bool inTransaction);
    Plan planHolderSet(bool inTransaction);
    Plan planCreate();
    Plan planDestroy(bool inTransaction);
    std::string beginFrame();
    std::string endFrame(std::size_t depth, bool commit);
    std::string undo();

    /// Where the elements differ from the model; empty when they do not.
    std::string compare() const;
    // Puts the element's name in front of every difference, so that it can be found again in the
    // trace.
    std::string differs(int id, const std::string& what) const { return name(id) + " " + what; }

    // Must stay declared before m_listening, whose initializer takes the first byte from it:
    // members are initialized in the order of their declaration.
    Choices m_choices;
    Model m_model = Model::create();
    // Programs run with and without a listener, since change notification must not alter what the
    // changes do. Commit counts are checked only with one.
    bool m_listening;
    // Declared after the model and therefore destroyed before it, which is why the destructor has
    // to take it off the model's listeners.
    ChangeLog m_log;
    // Counts on from the commits made by the constructor. An undo is not expected to add to it.
    int m_expectedCommits = 0;
    const std::vector<ClassInfo>& m_classes = classTable();
    struct Element {
        ModelElement handle;
        std::size_t cls;
    };
    // The index is the element's id. Entries are only appended, so ids in saved states keep their
    // meaning after a rollback or an undo.
    std::vector<Element> m_elements;
    // From the address of the implementation back to the id, for reading what the real model
    // refers to.
    std::unordered_map<const ModelElement::Impl*, int> m_ids;
    std::vector<ProxyInfo> m_proxies;
    // Sequences of the expected state store positions in this pool instead of the uuids, which are
    // generated anew for each program.
    std::vector<Uuid> m_pool;
    State m_now;
    // An open transaction and the expected state from before it, to which a rollback returns.
    struct Frame {
        std::unique_ptr<Transaction> transaction;
        State atStart;
    };
    // Outermost first. Each transaction lies inside the one before it, so they have to be closed
    // from the back.
    std::vector<Frame> m_frames;
    /// The model before each committed transaction not undone yet.
    std::vector<State> m_undoable;
    // One line for each step so far; a report prints it whole, so that the path to a difference
    // can be followed.
    std::vector<std::string> m_trace;
    static constexpr std::size_t kRecent = 6;
    // At most kRecent ids without repetition, oldest first.
    std::vector<int> m_recent;  // the elements picked last
    // Kept between steps so that several changes hit the same kind of set, as with an insert
    // followed by an erase.
    SetKind m_lastSet = Bag;
};

// ---------------------------------------------------------------------------
// Elements.

Program::Program(Choices choices) : m_choices(choices), m_listening((m_choices.byte() & 1) != 0) {
    MetaPackageQorvCommands::getInstance();
    TestPackage::get();
    // Added before the elements are made, so the commit of the set-up is logged too;
    // m_expectedCommits takes it in below.
    if (m_listening) m_model.getImpl()->addListener(&m_log);
    // A small pool makes repeated values likely, which removal by value needs to be put to the
    // test.
    for (int i = 0; i < 5; ++i) m_pool.push_back(rz::zero::ElementImpl::generateNewUuid());
    {
        // All elements come from one transaction in a block of its own, so it is closed before the
        // history is dropped.
        Transaction t = m_model.getImpl()->beginTransaction();
        for (std::size_t c = 0; c < m_classes.size(); ++c) {
            const ClassInfo& cls = m_classes[c];
            // The flag is asked before the kind, because a composite is of kind Command as well.
            // Several composites, Owners and Holders are needed for moves between containers and
            // copies between sets, and five nodes so that sets get more than one member.
            const int copies = cls.composite               ? 3
                               : cls.kind == Kind::Node    ? 5
                               : cls.kind == Kind::Command ? 1
                                                           : 3;
            for (int k = 0; k < copies; ++k) add(cls.create(m_model), c);
        }
        t.commit();
    }
    // Proxies of two nodes: two of one local identity, one of a cross-model one.
    for (int n = 0, seen = 0; n < static_cast<int>(m_elements.size()) && seen < 2; ++n) {
        if (kindOf(n) != Kind::Node) continue;
        ++seen;
        // Gives six proxies: 0 and 1 share the local identity of the first node and 2 has its
        // cross-model one; 3, 4 and 5 do the same for the second node.
        for (const bool cross : {false, false, true})
            m_proxies.push_back({Node::proxyFor(m_model, handle(n), cross), {n, cross}});
    }
    // The set-up cannot be undone from here on, which matches m_undoable being empty at the start.
    // The elements made here are thus part of every saved state and always known, and the picks
    // that ask for a known element rely on that.
    m_model.getImpl()->forgetHistory();
    // The baseline for the count that run compares after each step.
    m_expectedCommits = m_log.commits;
}

Program::~Program() {
    while (!m_frames.empty()) m_frames.pop_back();  // rolled back, innermost first
    // Done after the rollbacks and while both the model and the log still exist.
    if (m_listening) m_model.getImpl()->removeListener(&m_log);
    // Composites whose creation was taken back keep their lists, which can
    // hold each other: the cycles are cut.
    for (const Element& e : m_elements)
        if (m_classes[e.cls].composite) CompositeCommand(e.handle)->getCommandsMutable().m_values.clear();
    seqtest::detachAll();
}

// Answers the first class of the kind, or 0 when there is none. planComposite uses it to replace a
// class that is no command.
std::size_t Program::classOf(Kind kind) const {
    for (std::size_t c = 0; c < m_classes.size(); ++c)
        if (m_classes[c].kind == kind) return c;
    return 0;
}

ElementModel Program::fresh(std::size_t cls) const {
    ElementModel m;
    // Sample 0 is the value at construction of every single property.
    m.singles.assign(m_classes[cls].singles.size(), 0);
    m.uuids.resize(m_classes[cls].uuidSequences.size());
    if (m_classes[cls].kind == Kind::Owner) m.sets.resize(kSetKinds);
    return m;
}

// Registers the element under the next id. The closures of creating changes call it once the real
// element exists, and m_now grows with it; change then replaces m_now by the planned state, which
// has an entry at the same index.
int Program::add(const ModelElement& e, std::size_t cls) {
    const int id = static_cast<int>(m_elements.size());
    m_elements.push_back({e, cls});
    m_ids.emplace(e.getImpl(), id);
    m_now.push_back(fresh(cls));
    return id;
}

std::string Program::name(int id) const {
    // Takes in -2 as well, so an unregistered element also reads as "none" in a message. The
    // comparison itself uses the number and still sees the difference.
    if (id < 0) return "none";
    return info(id).name + "#" + std::to_string(id);
}

int Program::idOf(const ModelElement::Impl* e) const {
    if (!e) return -1;
    auto it = m_ids.find(e);
    // The value -2 equals no expected id, as the model uses -1 for no element; an unregistered one
    // therefore always shows as a difference.
    return it == m_ids.end() ? -2 : it->second;
}

// Filters first and chooses afterwards, so the choice is even among the elements that fit. The
// chosen element can be invalid, which callers must allow for in the outcome they predict.
int Program::pick(const std::function<bool(int)>& fits) {
    // Half the time one of the elements picked last, so that changes pile up
    // on a few elements in one transaction, as they do in an edit.
    std::vector<int> fitting;
    if (m_choices.below(2) == 0)
        for (int id : m_recent)
            if (fits(id)) fitting.push_back(id);
    // Reached when the coin fell the other way, and also when none of the recent elements fits.
    if (fitting.empty())
        for (int i = 0; i < static_cast<int>(m_elements.size()); ++i)
            if (fits(i)) fitting.push_back(i);
    if (fitting.empty()) return -1;
    int chosen = -1;
    // Tries again up to twice for a valid element. If three draws in a row give invalid ones the
    // last is kept, so changes to destroyed elements are tried too, only less often.
    for (int tries = 0; tries < 3; ++tries) {
        chosen = fitting[m_choices.below(fitting.size())];
        if (now(chosen).valid) break;
    }
    // An element already in the list keeps its place; a new one pushes out the oldest when six are
    // there.
    if (std::find(m_recent.begin(), m_recent.end(), chosen) == m_recent.end()) {
        if (m_recent.size() == kRecent) m_recent.erase(m_recent.begin());
        m_recent.push_back(chosen);
    }
    return chosen;
}

void Program::pad(State& s) const {
    // Elements beyond the end of `s` were created after that state was saved. If it has 40 entries
    // and there are 42 elements, the ids 40 and 41 are added as unknown and invalid. This keeps
    // every id a good index into the state.
    while (s.size() < m_elements.size()) {
        ElementModel gone = fresh(m_elements[s.size()].cls);
        gone.known = gone.valid = false;
        s.push_back(std::move(gone));
    }
}

// ---------------------------------------------------------------------------
// The model's rules.

Outcome Program::contain(State& s, int e, int container, Containing by) const {
    // The new container and its own containers, up to the top.
    std::size_t steps = 0;
    // Starts with the container itself, so putting an element into itself fails at once. If A
    // contains B, putting A into B goes from B to A and fails there. The count of steps ends the
    // walk even if the chain should close on itself; an unknown element on the way leaves the
    // answer open.
    for (int c = container; c >= 0 && steps <= s.size();
         c = s[static_cast<std::size_t>(c)].container, ++steps) {
        if (c == e) return Outcome::Fails;
        if (!s[static_cast<std::size_t>(c)].known) return Outcome::Either;
    }
    // The reference stays good because none of the rules changes the size of the state.
    ElementModel& m = s[static_cast<std::size_t>(e)];
    // An element added again to the container it has leaves nothing, so the list can hold it
    // twice: inserting 4 at position 1 of [4, 7] gives [4, 4, 7].
    if (m.container >= 0 && !(m.container == container && m.containing == by)) {
        ElementModel& old = s[static_cast<std::size_t>(m.container)];
        if (!old.known) return Outcome::Either;
        // The two ways of being contained differ when the old container is invalid: a list refuses
        // only if it still holds the element, a set refuses in any case.
        if (m.containing == Containing::Commands) {
            // A list that does not hold it is not touched.
            auto at = std::find(old.commands.begin(), old.commands.end(), e);
            if (at != old.commands.end()) {
                // The removal from the old list would have to be announced by an element that may
                // no longer change.
                if (!old.valid) return Outcome::Fails;
                old.commands.erase(at);
            }
        } else if (m.containing == Containing::BagChildren) {
            // A set's removal is bracketed, held or not.
            if (!old.valid) return Outcome::Fails;
            old.sets[BagChildren].members.erase(e);
        }
    }
    // Written last, after the old container has been looked up through the previous values.
    m.container = container;
    m.containing = by;
    return Outcome::Succeeds;
}

// Destroys what `e` contains first, then takes `e` from its container and marks it invalid. Other
// sets and lists that refer to `e` keep it; only the container is updated.
Outcome Program::destroy(State& s, int e, bool recursive) const {
    ElementModel& m = s[static_cast<std::size_t>(e)];
    if (!m.valid) return Outcome::Fails;
    // Gets a copy of the ids, since the recursive calls change the lists and sets in the state.
    auto destroyContained = [&](const std::vector<int>& held) {
        for (int h : held) {
            const ElementModel& c = s[static_cast<std::size_t>(h)];
            if (!c.known) return Outcome::Either;
            // Passes over whatever is listed here but contained elsewhere or nowhere, such as a
            // Holder entered by its set, and the second entry of an element listed twice, which is
            // invalid by then.
            if (!c.valid || c.container != e) continue;
            // Contained elements are always destroyed recursively, even when `e` itself is a
            // composite destroyed without that wish.
            if (const Outcome o = destroy(s, h, true); o != Outcome::Succeeds) return o;
        }
        return Outcome::Succeeds;
    };
    // A composite always takes what it contains with it; another element only
    // when destroyed recursively, through its containment sets.
    if (info(e).composite) {
        // The list is emptied before the recursion, so the contained elements find nothing to
        // remove from it when they leave their container.
        const std::vector<int> held = std::exchange(m.commands, {});
        if (const Outcome o = destroyContained(held); o != Outcome::Succeeds) return o;
    } else if (recursive && kindOf(e) == Kind::Owner) {
        // Membership in bagParts sets no container, so such nodes are dropped from the set and are
        // destroyed only if `e` also contains them.
        for (SetKind k : {BagChildren, BagParts}) {
            std::set<int>& members = s[static_cast<std::size_t>(e)].sets[k].members;
            if (members.empty()) continue;
            const std::vector<int> held(members.begin(), members.end());
            members.clear();  // pending proxies stay
            if (const Outcome o = destroyContained(held); o != Outcome::Succeeds) return o;
        }
    }
    ElementModel& self = s[static_cast<std::size_t>(e)];
    // For an element destroyed along with its container, the container is still valid here but its
    // list is already empty.
    if (self.container >= 0) {
        ElementModel& c = s[static_cast<std::size_t>(self.container)];
        if (!c.known) return Outcome::Either;
        // A container no longer valid keeps its list.
        if (c.valid) {
            if (self.containing == Containing::Commands) {
                auto at = std::find(c.commands.begin(), c.commands.end(), e);
                if (at != c.commands.end()) c.commands.erase(at);
            } else if (self.containing == Containing::BagChildren) {
                c.sets[BagChildren].members.erase(e);
            }
        }
        self.container = -1;
        self.containing = Containing::None;
    }
    // Everything else stays as it is, because compare goes on checking the fields of a destroyed
    // element as long as it is known.
    self.valid = false;
    return Outcome::Succeeds;
}

// The order of the checks is the rule: an invalid node is ignored even by an invalid Owner, a node
// already held is accepted without a change, and only then does the Owner's own validity matter.
Outcome Program::insertIntoSet(State& s, int owner, SetKind k, int node, bool failingEnd) const {
    const ElementModel& n = s[static_cast<std::size_t>(node)];
    if (!n.valid) return Outcome::Succeeds;  // ignored
    ElementModel& o = s[static_cast<std::size_t>(owner)];
    if (!o.known) return Outcome::Either;
    if (o.sets[k].members.count(node) != 0) return Outcome::Succeeds;  // held: nothing opened
    if (!o.valid) return Outcome::Fails;
    // Comes before the node's end is updated. If that end then refuses, the caller drops this
    // state, just as the library has to take its insertion back.
    o.sets[k].members.insert(node);
    ElementModel& end = s[static_cast<std::size_t>(node)];
    // Updates the node's side of the association. Bag and BagRemote have none and fall to the
    // default.
    switch (k) {
        case BagRefs:
            if (failingEnd) return Outcome::Fails;
            // Overwrites an earlier referrer without touching that Owner's set. A later erase from
            // the earlier Owner finds another id here and leaves it alone.
            end.referrer = owner;
            break;
        case BagLinks:
            if (failingEnd) return Outcome::Fails;
            end.linkedBy.push_back(owner);
            break;
        case BagParts:
            if (failingEnd) return Outcome::Fails;
            end.partOf = owner;
            break;
        case BagChildren:
            // The only set that contains its members, so the node leaves its former container, and
            // a cycle is refused.
            return contain(s, node, owner, Containing::BagChildren);
        default:
            break;
    }
    return Outcome::Succeeds;
}

Outcome Program::eraseFromSet(State& s, int owner, SetKind k, int node) const {
    ElementModel& o = s[static_cast<std::size_t>(owner)];
    // Asked before anything else, since erasing runs in the Owner's bracket.
    if (!o.valid) return Outcome::Fails;
    ElementModel& n = s[static_cast<std::size_t>(node)];
    if (!n.known) return Outcome::Either;
    switch (k) {
        case BagRefs:
        case BagParts: {
            // Both kinds follow the same rule and differ only in the field that names the owner.
            int& end = k == BagRefs ? n.referrer : n.partOf;
            // An end that names another owner is left alone; one that names this
            // owner announces its change, which an invalid element may not.
            if (end == owner) {
                if (!n.valid) return Outcome::Fails;
                end = -1;
            }
            break;
        }
        case BagLinks: {
            // Removes one entry only. An owner that is not listed, for instance after its members
            // were copied in, is passed over.
            auto at = std::find(n.linkedBy.begin(), n.linkedBy.end(), owner);
            if (at != n.linkedBy.end()) {
                if (!n.valid) return Outcome::Fails;
                n.linkedBy.erase(at);
            }
            break;
        }
        case BagChildren:
            // Cleared without asking who the container is, unlike the other ends. A member that
            // came by a copy, which sets no ends, can have another container or none.
            n.container = -1;
            n.containing = Containing::None;
            break;
        default:
            break;
    }
    // Pending proxies are left alone; only the resolved member goes.
    s[static_cast<std::size_t>(owner)].sets[k].members.erase(node);
    return Outcome::Succeeds;
}

Outcome Program::insertProxy(State& s, int owner, SetKind k, std::size_t proxy) const {
    ElementModel& o = s[static_cast<std::size_t>(owner)];
    // An unknown Owner is invalid too and so fails here like a destroyed one.
    if (!o.valid) return Outcome::Fails;
    // The first of equal identities stays.
    o.sets[k].pending.emplace(m_proxies[proxy].identity, static_cast<int>(proxy));
    // A proxy whose identity is already pending is accepted too: with proxy 0 pending, adding
    // proxy 1 of the same identity leaves the entry at 0.
    return Outcome::Succeeds;
}

// ---------------------------------------------------------------------------
// Changes.

Plan Program::planSingle() {
    // Only command classes have single properties, so the test elements are never picked here.
    const int e = pick([&](int i) { return !info(i).singles.empty(); });
    const ClassInfo& cls = info(e);
    const std::size_t j = m_choices.below(cls.singles.size());
    const SingleCase& c = singleCases()[cls.singles[j]];
    const int n = static_cast<int>(m_choices.below(3));
    // Out of eight draws, five take the typed setter, two the reflective one and one a value of
    // the wrong type.
    const int how = static_cast<int>(m_choices.below(8));  // 0-4 typed, 5-6 reflective, 7 a foreign value
    const ModelElement h = handle(e);
    if (how == 7) {
        Plan p = plan("reflective set of " + c.label + " on " + name(e) + " with a value of another type");
        p.outcome = Outcome::Fails;
        // `c` refers to an entry of the static case table and outlives the closure.
        p.run = [h, &c] { h->setPropertyValue(c.property(), foreignValue(), Tag::PUBLIC_ACCESS); };
        return p;
    }
    Plan p = plan((how < 5 ? "typed set of " : "reflective set of ") + c.label + " on " + name(e) +
                  " to sample " + std::to_string(n));
    const ElementModel& m = now(e);
    // The value it holds is not known, so neither is whether the new one equals it, and equality
    // decides between success and refusal.
    if (!m.known) {
        p.outcome = Outcome::Either;
        p.opens = false;
    } else if (cls.sameSamples[j][static_cast<std::size_t>(m.singles[j])][static_cast<std::size_t>(n)]) {
        // This comes before the check of validity, so even an invalid element accepts its own
        // value. Going from sample 0 to 2 of a boolean also ends here; the model keeps 0, which
        // the field still matches.
        p.opens = false;  // an unchanged value is not written
    } else if (!m.valid) {
        p.outcome = Outcome::Fails;
    } else {
        // Reached only with a valid element and a different value.
        p.next[static_cast<std::size_t>(e)].singles[j] = n;
    }
    if (how < 5)
        p.run = [h, &c, n] { c.set(h, n); };
    else
        p.run = [h, &c, n] { h->setPropertyValue(c.property(), c.box(n), Tag::PUBLIC_ACCESS); };
    return p;
}

Plan Program::planUuidSequence() {
    const int e = pick([&](int i) { return !info(i).uuidSequences.empty(); });
    const ClassInfo& cls = info(e);
    const std::size_t j = m_choices.below(cls.uuidSequences.size());
    const SequenceCase& c = sequenceCases()[cls.uuidSequences[j]];
    // Fetched while planning and used by the closure afterwards; the sequence belongs to the
    // element, whose handle is kept in m_elements.
    auto* sequence = static_cast<UuidSequence*>(c.getMutable(handle(e)));
    auto* generic = static_cast<UuidSequence::SequenceInterface*>(sequence->getGenericInterface());
    const ElementModel& m = now(e);
    // Points into the present state. The planned change is made to the copy in the plan, never
    // through this pointer.
    std::vector<int>* values = &m_now[static_cast<std::size_t>(e)].uuids[j];
    const int u = static_cast<int>(m_choices.below(m_pool.size()));
    const Uuid uuid = m_pool[static_cast<std::size_t>(u)];
    const std::size_t size = values->size();
    std::size_t op = m_choices.below(6);
    // Appending and clearing need no position and are kept; on an unknown element, which is
    // invalid, both are expected to fail.
    if (!m.known && op != 0 && op != 4) op = 0;  // positions need a known length
    // With no position to erase at, an append is tried instead.
    if ((op == 2 && size == 0)) op = 0;
    const std::string where = c.label + " of " + name(e);
    // Every change but a removal of an absent value runs in its bracket, which
    // an element no longer valid refuses.
    auto bracketed = [&](Plan& p, auto&& change) {
        // Used by every operation below that opens the element's bracket. The change to the
        // expected list is applied only if the element is valid.
        if (!m.valid)
            p.outcome = Outcome::Fails;
        else
            change(p.next[static_cast<std::size_t>(e)].uuids[j]);
    };
    switch (op) {
        case 0: {
            Plan p = plan("push_back of uuid " + std::to_string(u) + " onto " + where);
            bracketed(p, [&](std::vector<int>& v) { v.push_back(u); });
            p.run = [sequence, uuid] { sequence->push_back(uuid); };
            return p;
        }
        case 1: {
            // One more than the size, so the end is a possible position too and the insert can act
            // as an append.
            const std::size_t at = m_choices.below(size + 1);
            Plan p =
                plan("insert of uuid " + std::to_string(u) + " at " + std::to_string(at) + " into " + where);
            bracketed(p,
                      [&](std::vector<int>& v) { v.insert(v.begin() + static_cast<std::ptrdiff_t>(at), u); });
            p.run = [generic, uuid, at] { generic->genericInsert(Samples<Uuid>::box(uuid), at); };
            return p;
        }
        case 2: {
            const std::size_t at = m_choices.below(size);
            Plan p = plan("erase at " + std::to_string(at) + " of " + where);
            bracketed(p, [&](std::vector<int>& v) { v.erase(v.begin() + static_cast<std::ptrdiff_t>(at)); });
            p.run = [generic, at] { generic->genericRemoveAt(at); };
            return p;
        }
        case 3: {
            Plan p = plan("generic remove of uuid " + std::to_string(u) + " from " + where);
            auto at = std::find(values->begin(), values->end(), u);
            if (at == values->end()) {
                p.opens = false;  // nothing to remove: no bracket
            } else {
                // Kept as a number, because the iterator belongs to the present state's list and
                // the removal is made in the copy. The first of several equal values is the one
                // that goes.
                const auto index = at - values->begin();
                bracketed(p, [&](std::vector<int>& v) { v.erase(v.begin() + index); });
            }
            p.run = [sequence, uuid] { sequence->genericRemove(Samples<Uuid>::box(uuid)); };
            return p;
        }
        case 4: {
            Plan p = plan("clear of " + where);
            // Clearing an empty sequence opens the bracket all the same, so outside a transaction
            // it still leaves a record to undo.
            bracketed(p, [&](std::vector<int>& v) { v.clear(); });
            p.run = [sequence] { sequence->clear(); };
            return p;
        }
        default: {
            // The contents of the source must be known, though it may be invalid: reading from it
            // opens nothing there.
            const int f = pick([&](int i) { return !info(i).uuidSequences.empty() && now(i).known; });
            const std::size_t k = m_choices.below(info(f).uuidSequences.size());
            const SequenceCase& from = sequenceCases()[info(f).uuidSequences[k]];
            auto* source = static_cast<UuidSequence*>(from.getMutable(handle(f)));
            Plan p = plan("copy of " + from.label + " of " + name(f) + " into " + where);
            // Compares the sequences, not the elements, since one element may have several. A copy
            // of equal values from another sequence still counts as a change.
            if (source == sequence)
                p.opens = false;  // a copy of itself changes nothing
            else
                bracketed(p, [&](std::vector<int>& v) { v = now(f).uuids[k]; });
            p.run = [sequence, source] { sequence->copyValues(*source); };
            return p;
        }
    }
}

Plan Program::planComposite(bool inTransaction) {
    const int c = pickComposite();
    const CompositeCommand composite(handle(c));
    // Used by the closures after planning; the list belongs to the composite.
    auto* list = &composite->getCommandsMutable();
    const ElementModel& m = now(c);
    // Draws 1 and 2 both insert at a position, and 8 and 9 both create an element, which makes
    // these twice as likely as the others.
    std::size_t op = m_choices.below(10);
    // Positions need a known list.
    if (!m.known && op != 0 && op != 9) op = 0;
    // Erasing and setting need an existing position; on an empty list they turn into an add.
    if (m.commands.empty() && (op == 3 || op == 4)) op = 0;
    const std::size_t size = m.commands.size();
    auto next = [](Plan& p, int id) -> ElementModel& { return p.next[static_cast<std::size_t>(id)]; };
    switch (op) {
        case 0:
        case 1:
        case 2: {
            // Any element at all, also a Node, a Holder or the composite itself; the last is
            // refused by contain.
            const int x = pick([](int) { return true; });
            const std::size_t at = op == 0 || !m.known ? size : m_choices.below(size + 1);
            Plan p = plan((op == 0 ? "add of " + name(x) + " to "
                                   : "insert of " + name(x) + " at " + std::to_string(at) + " into ") +
                          name(c));
            // Asked before the composite's validity, so an invalid composite accepts the ignored
            // element as well.
            if (!now(x).valid) {
                p.opens = false;  // ignored
            } else if (!m.valid) {
                p.outcome = Outcome::Fails;
            } else {
                auto& commands = next(p, c).commands;
                commands.insert(commands.begin() + static_cast<std::ptrdiff_t>(at), x);
                // Also takes the element from a former container. A refusal here is the outcome of
                // the whole insertion, and the list as changed above is then dropped.
                p.outcome = contain(p.next, x, c, Containing::Commands);
            }
            const Command added(handle(x));
            if (op == 0)
                p.run = [list, added] { list->add(added); };
            else
                p.run = [list, added, at] { list->insert(list->positionAt(at), added); };
            return p;
        }
        case 3: {
            const std::size_t at = m_choices.below(size);
            Plan p = plan("erase at " + std::to_string(at) + " of " + name(c));
            if (!m.valid) {
                p.outcome = Outcome::Fails;
            } else {
                // Its container is cleared even if the list holds it a second time, and it need
                // not be valid itself.
                const int x = m.commands[at];
                next(p, x).container = -1;
                next(p, x).containing = Containing::None;
                auto& commands = next(p, c).commands;
                commands.erase(commands.begin() + static_cast<std::ptrdiff_t>(at));
            }
            p.run = [list, at] { list->erase(list->positionAt(at)); };
            return p;
        }
        case 4: {
            const std::size_t at = m_choices.below(size);
            const int y = pick([](int) { return true; });
            const int out = m.commands[at];
            Plan p = plan("set of position " + std::to_string(at) + " of " + name(c) + " to " + name(y));
            // Decided before any check of validity, so this succeeds on an invalid composite or
            // with an invalid element too.
            if (out == y) {
                p.opens = false;  // the same element: nothing to do
            } else if (!now(y).valid) {
                // Differs from an add, which silently ignores an invalid element.
                p.outcome = Outcome::Fails;  // no element to put there
            } else if (!m.valid) {
                p.outcome = Outcome::Fails;
            } else {
                // Done before the old element is released and the position written. It never
                // shortens this composite's own list, so `at` still names the same place
                // afterwards.
                p.outcome = contain(p.next, y, c, Containing::Commands);
                next(p, out).container = -1;
                next(p, out).containing = Containing::None;
                next(p, c).commands[at] = y;
            }
            const Command incoming(handle(y));
            p.run = [list, at, incoming] { list->positionAt(at).set(incoming); };
            return p;
        }
        case 5: {
            Plan p = plan("basicClear of " + name(c));
            // Fails outside a transaction even when the list is empty. When it succeeds, the
            // elements keep this composite as their container, and contain and destroy must cope
            // with that.
            if (!m.valid || !inTransaction)
                p.outcome = Outcome::Fails;  // no bracket of its own
            else
                next(p, c).commands.clear();
            p.run = [list] { list->basicClear(); };
            return p;
        }
        case 6:
        case 7: {
            // The range is half open and may be empty. With size 4 and first = 3, last is drawn
            // from two values, 3 or 4. An empty range still opens the bracket and so leaves a
            // record.
            const std::size_t first = op == 7 ? 0 : m_choices.below(size + 1);
            const std::size_t last = op == 7 ? size : first + m_choices.below(size - first + 1);
            Plan p = plan(op == 7 ? "generic clear of " + name(c)
                                  : "erase of [" + std::to_string(first) + ", " + std::to_string(last) +
                                        ") of " + name(c));
            if (!m.valid) {
                p.outcome = Outcome::Fails;
            } else {
                // Reads the ids from the present state while the copy is being changed, so the
                // positions do not shift.
                for (std::size_t i = first; i < last; ++i) {
                    next(p, m.commands[i]).container = -1;
                    next(p, m.commands[i]).containing = Containing::None;
                }
                auto& commands = next(p, c).commands;
                commands.erase(commands.begin() + static_cast<std::ptrdiff_t>(first),
                               commands.begin() + static_cast<std::ptrdiff_t>(last));
            }
            if (op == 7)
                p.run = [list] { list->getGenericInterface()->genericClear(); };
            else
                p.run = [list, first, last] { list->erase(list->positionAt(first), list->positionAt(last)); };
            return p;
        }
        default: {
            // A draw that hits a test class is replaced by the first command class.
            std::size_t k = m_choices.below(m_classes.size());
            if (m_classes[k].kind != Kind::Command) k = classOf(Kind::Command);
            Plan p = plan("createIntoCommands of a " + m_classes[k].name + " into " + name(c));
            if (!m.valid) {
                p.outcome = Outcome::Fails;
            } else {
                // The id that add will give to the new element, because ids are handed out in
                // sequence and nothing else is created in between.
                const int made = static_cast<int>(m_elements.size());
                // Has to come before the lines that look up entries in the state: the append may
                // move the entries, so no reference is held across it.
                p.next.push_back(fresh(k));
                next(p, made).container = c;
                next(p, made).containing = Containing::Commands;
                next(p, c).commands.push_back(made);
            }
            p.run = [this, composite, k] {
                // Held until the end of the closure, since the wrapper below is made from a
                // reference to it.
                const std::unique_ptr<ModelElement::Builder> b =
                    m_classes[k].meta.getImpl()->instantiateBuilder(m_model);
                const Command made =
                    composite->createIntoCommands(Command::BuilderWrapper(*b), boost::uuids::nil_uuid());
                // Not reached when the creation raises, so a refused creation leaves no entry
                // behind.
                add(made, k);
            };
            return p;
        }
    }
}

Plan Program::planOwnerSet(bool inTransaction) {
    const int o = pickOf(Kind::Owner);
    // Mostly the set changed last.
    if (m_choices.below(3) == 0) m_lastSet = static_cast<SetKind>(m_choices.below(kSetKinds));
    const SetKind k = m_lastSet;
    UnorderedElementSet<Node>* set = (Owner(handle(o)).getImpl()->*kSets[k]).get();
    rz::zero::GenericCollectionInterface* generic = set->getGenericInterface();
    const ElementModel& m = now(o);
    const std::string where = std::string(kSetNames[k]) + " of " + name(o);
    // The draws 0, 1 and 10 insert, 2 erases a member, 3 and 4 try elements that may not belong, 5
    // and 6 add and remove proxies, 7 and 8 clear, and 9 copies.
    std::size_t op = m_choices.below(11);
    if (!m.known && (op == 2 || op == 6)) op = 0;  // members need a known set
    // Nothing to take out of an empty set, so an insertion is made instead.
    if ((op == 2 && m.sets[k].members.empty()) || (op == 6 && m.sets[k].pending.empty())) op = 0;
    switch (op) {
        case 0:
        case 1:
        case 10: {
            // Typed, generic, or with an end that refuses the owner.
            const bool failing = op == 10 && (k == BagRefs || k == BagLinks || k == BagParts);
            const int n = pickOf(Kind::Node);
            Plan p = plan(std::string(op == 1   ? "generic add"
                                      : failing ? "insert with a failing end"
                                                : "insert") +
                          " of " + name(n) + " into " + where);
            // Read from the present state. An ignored or already held node opens no bracket and so
            // leaves no record, although the call succeeds.
            const bool changes = now(n).valid && m.known && m.sets[k].members.count(n) == 0;
            p.outcome = insertIntoSet(p.next, o, k, n, failing);
            p.opens = changes;
            const Node node(handle(n));
            if (op == 1)
                p.run = [generic, node] { generic->genericAdd(node); };
            else if (failing)
                p.run = [set, node] {
                    // Armed just before the insertion, so the node's end raises after the set has
                    // taken the node in. This tests that the set gives it back.
                    node->failNextInverseAdd = true;
                    // Takes the flag back on every way out. An insertion that is ignored or
                    // refused earlier never uses it, and it would then spoil a later step.
                    struct Disarm {
                        Node::Impl* n;
                        ~Disarm() { n->failNextInverseAdd = false; }
                    } disarm{node.getImpl()};
                    set->insert(node);
                };
            else
                p.run = [set, node] { set->insert(node); };
            return p;
        }
        case 2: {
            const auto& members = m.sets[k].members;
            // The set has no access by position, so the drawn number is walked to from the start.
            const int n =
                *std::next(members.begin(), static_cast<std::ptrdiff_t>(m_choices.below(members.size())));
            const bool generic_ = m_choices.below(2) == 0;
            Plan p = plan(std::string(generic_ ? "generic remove" : "erase") + " of " + name(n) + " from " +
                          where);
            // The typed erase has no such filter. It goes through the rule for erasing, where an
            // invalid node fails only if its own end has to change.
            if (generic_ && !now(n).valid)
                p.opens = false;  // the wrapper ignores an element no longer valid
            else
                p.outcome = eraseFromSet(p.next, o, k, n);
            const Node node(handle(n));
            if (generic_)
                p.run = [generic, node] { generic->genericRemove(node); };
            else
                p.run = [set, node] { set->erase(set->find(node)); };
            return p;
        }
        case 3:
        case 4: {
            // An element of another class, or a node that is not held.
            const int x = op == 3 ? pick([&](int i) { return kindOf(i) != Kind::Node; }) : pickOf(Kind::Node);
            const bool remove = m_choices.below(2) == 0;
            Plan p = plan(std::string(remove ? "generic remove" : "generic add") + " of " + name(x) + " to " +
                          where);
            // Validity is checked before the class, so an invalid element of a wrong class is
            // ignored instead of raising.
            if (!now(x).valid) {
                p.opens = false;  // ignored
            } else if (kindOf(x) != Kind::Node) {
                // Holds for adding and removing alike, and whatever the state of the Owner.
                p.outcome = Outcome::Fails;  // CannotAddIncompatibleTypes
            } else if (remove) {
                // The members of an unknown set cannot be told, so neither can whether there is
                // something to remove.
                if (!m.known)
                    p.outcome = Outcome::Either, p.opens = false;
                else if (m.sets[k].members.count(x) == 0)
                    p.opens = false;  // not held
                else
                    p.outcome = eraseFromSet(p.next, o, k, x);
            } else {
                // The node may turn out to be held already, in which case nothing is opened.
                p.opens = m.known && m.sets[k].members.count(x) == 0;
                p.outcome = insertIntoSet(p.next, o, k, x, false);
            }
            const ModelElement element = handle(x);
            if (remove)
                p.run = [generic, element] { generic->genericRemove(element); };
            else
                p.run = [generic, element] { generic->genericAdd(element); };
            return p;
        }
        case 5: {
            const std::size_t proxy = m_choices.below(m_proxies.size());
            const bool generic_ = m_choices.below(2) == 0;
            const ProxyInfo& info = m_proxies[proxy];
            Plan p =
                plan(std::string(generic_ ? "generic add" : "insert") + " of proxy " + std::to_string(proxy) +
                     (info.identity.second ? " (cross-model)" : "") + " into " + where);
            // Assumes that the proxy is accepted. Only a cross-model identity can still turn this
            // into a failure, once the raised key is known.
            p.outcome = insertProxy(p.next, o, k, proxy);
            if (info.identity.second) {
                // Which sets take a cross-model identity is the sets' rule, tested
                // on its own; here a refusal must change nothing.
                p.settle = [](const std::string& raised, Plan& plan) {
                    // Any other key leaves the outcome as planned, so an unexpected refusal is
                    // still reported. With Fails the planned state, which has the proxy pending,
                    // is not adopted.
                    if (raised == "CannotCreateCrossModelAssociation") plan.outcome = Outcome::Fails;
                };
            }
            const Node node = info.handle;
            if (generic_)
                p.run = [generic, node] { generic->genericAdd(node); };
            else
                p.run = [set, node] { set->insert(node); };
            return p;
        }
        case 6: {
            // A proxy of an identity that is pending (maybe another proxy of it).
            const auto& pending = m.sets[k].pending;
            // Drawn from the identities that are pending, so there is always something to remove.
            const Identity id =
                std::next(pending.begin(), static_cast<std::ptrdiff_t>(m_choices.below(pending.size())))
                    ->first;
            // Removal goes by identity: with proxy 0 pending, proxy 1 of the same identity must
            // remove it too.
            std::vector<std::size_t> ofIdentity;
            for (std::size_t i = 0; i < m_proxies.size(); ++i)
                if (m_proxies[i].identity == id) ofIdentity.push_back(i);
            const std::size_t proxy = ofIdentity[m_choices.below(ofIdentity.size())];
            Plan p = plan("generic remove of proxy " + std::to_string(proxy) + " from " + where);
            if (!m.valid)
                p.outcome = Outcome::Fails;
            else
                p.next[static_cast<std::size_t>(o)].sets[k].pending.erase(id);
            const Node node = m_proxies[proxy].handle;
            p.run = [generic, node] { generic->genericRemove(node); };
            return p;
        }
        case 7: {
            Plan p = plan("generic clear of " + where);
            // The members are read from the present state while the rule erases them from the
            // copy, so the loop does not disturb its own set.
            if (!m.valid) {
                p.outcome = Outcome::Fails;
            } else {
                // Any end that may not let the owner go fails the whole clear.
                for (int n : m.sets[k].members)
                    if (const Outcome r = eraseFromSet(p.next, o, k, n); r != Outcome::Succeeds)
                        p.outcome = r;
                // Unlike basicClear, a generic clear drops the waiting proxies as well.
                p.next[static_cast<std::size_t>(o)].sets[k].pending.clear();
            }
            p.run = [generic] { generic->genericClear(); };
            return p;
        }
        case 8: {
            Plan p = plan("basicClear of " + where);
            // On success only the members go: the pending proxies stay, and so do the nodes' own
            // references to the Owner.
            if (!m.valid || !inTransaction)
                p.outcome = Outcome::Fails;  // no bracket of its own
            else
                p.next[static_cast<std::size_t>(o)].sets[k].members.clear();
            p.run = [generic] { generic->basicClear(); };
            return p;
        }
        default: {
            // Owners made by the constructor are always known, so this finds one.
            const int from = pick([&](int i) { return kindOf(i) == Kind::Owner && now(i).known; });
            // The source may be a set of another kind, even of the same Owner.
            const auto kf = static_cast<SetKind>(m_choices.below(kSetKinds));
            UnorderedElementSet<Node>* source = (Owner(handle(from)).getImpl()->*kSets[kf]).get();
            Plan p = plan("copy of " + std::string(kSetNames[kf]) + " of " + name(from) + " into " + where);
            if (source == set)
                p.opens = false;  // a copy of itself changes nothing
            else if (!m.valid)
                p.outcome = Outcome::Fails;
            else
                p.next[static_cast<std::size_t>(o)].sets[k] = now(from).sets[kf];
            p.run = [set, source] { set->basicCopyValues(*source); };
            return p;
        }
    }
}

Plan Program::planHolderSet(bool inTransaction) {
    const int h = pickOf(Kind::Holder);
    // The member is declared with a more general type; the cast gives access to the typed
    // operations.
    auto* set = static_cast<CompositeSet*>(Holder(handle(h)).getImpl()->composites.get());
    rz::zero::GenericCollectionInterface* generic = set->getGenericInterface();
    const ElementModel& m = now(h);
    const std::string where = "composites of " + name(h);
    std::size_t op = m_choices.below(5);
    // Erasing needs a member that is known to be there.
    if (op == 1 && (!m.known || m.composites.empty())) op = 0;
    // The composite's own end: the holder enters its list, without a container.
    auto leaveList = [&](Plan& p, int c) {
        // Takes out the first entry of the holder, if any. The list may have lost it before, for
        // instance through a clear of the composite.
        auto& commands = p.next[static_cast<std::size_t>(c)].commands;
        auto at = std::find(commands.begin(), commands.end(), h);
        if (at != commands.end()) commands.erase(at);
    };
    switch (op) {
        case 0: {
            const int c = pickComposite();
            Plan p = plan("insert of " + name(c) + " into " + where);
            // An ignored or already held composite succeeds without a bracket, even if the holder
            // is invalid.
            if (!now(c).valid || (m.known && m.composites.count(c) != 0)) {
                p.opens = false;
            } else if (!m.known) {
                p.outcome = Outcome::Either;
                p.opens = false;
            } else if (!m.valid) {
                p.outcome = Outcome::Fails;
            } else {
                // Both sides change in one step: the set gets the composite, and the composite's
                // list gets the holder at its end.
                p.next[static_cast<std::size_t>(h)].composites.insert(c);
                p.next[static_cast<std::size_t>(c)].commands.push_back(h);
            }
            const CompositeCommand composite(handle(c));
            p.run = [set, composite] { set->insert(composite); };
            return p;
        }
        case 1: {
            const int c = *std::next(m.composites.begin(),
                                     static_cast<std::ptrdiff_t>(m_choices.below(m.composites.size())));
            Plan p = plan("erase of " + name(c) + " from " + where);
            // An invalid composite fails this even when its list no longer holds the holder,
            // unlike a node's end in eraseFromSet.
            if (!m.valid || !now(c).valid) {
                p.outcome = Outcome::Fails;  // the holder's bracket, or the composite's announcement
            } else {
                leaveList(p, c);
                p.next[static_cast<std::size_t>(h)].composites.erase(c);
            }
            const CompositeCommand composite(handle(c));
            p.run = [set, composite] { set->erase(set->find(composite)); };
            return p;
        }
        case 2: {
            Plan p = plan("generic clear of " + where);
            // One invalid composite is enough to fail the whole clear. The copy is changed
            // regardless, as it is dropped on a failure.
            if (!m.valid) p.outcome = Outcome::Fails;
            for (int c : m.composites) {
                if (!now(c).valid) p.outcome = Outcome::Fails;
                leaveList(p, c);
            }
            p.next[static_cast<std::size_t>(h)].composites.clear();
            p.run = [generic] { generic->genericClear(); };
            return p;
        }
        case 3: {
            Plan p = plan("basicClear of " + where);
            // Takes the composites out of the set only; their lists keep the holder.
            if (!m.valid || !inTransaction)
                p.outcome = Outcome::Fails;
            else
                p.next[static_cast<std::size_t>(h)].composites.clear();
            p.run = [generic] { generic->basicClear(); };
            return p;
        }
        default: {
            // The contents have to be known to be copied; the holders made by the constructor
            // always are.
            const int from = pick([&](int i) { return kindOf(i) == Kind::Holder && now(i).known; });
            auto* source = static_cast<CompositeSet*>(Holder(handle(from)).getImpl()->composites.get());
            Plan p = plan("copy of the composites of " + name(from) + " into " + where);
            // Copying a set onto itself must neither open a bracket nor lose the members.
            if (source == set)
                p.opens = false;
            else if (!m.valid)
                p.outcome = Outcome::Fails;
            else
                p.next[static_cast<std::size_t>(h)].composites = now(from).composites;
            p.run = [set, source] { set->basicCopyValues(*source); };
            return p;
        }
    }
}

Plan Program::planCreate() {
    const std::size_t k = m_choices.below(m_classes.size());
    // Test classes are always made by their typed create. The second draw is taken only for a
    // command class.
    const bool builder = m_classes[k].kind == Kind::Command && m_choices.below(2) == 0;
    Plan p = plan((builder ? "creation through a builder of a " : "creation of a ") + m_classes[k].name);
    // The entry gets the index that add gives to the real element. Creation also succeeds outside
    // a transaction and then leaves a record of its own.
    p.next.push_back(fresh(k));
    p.run = [this, k, builder] {
        if (builder)
            add(m_classes[k].meta.getImpl()->instantiateBuilder(m_model)->create(boost::uuids::nil_uuid()),
                k);
        else
            add(m_classes[k].create(m_model), k);
    };
    return p;
}

Plan Program::planDestroy(bool inTransaction) {
    const int e = pick([](int) { return true; });
    const bool recursive = m_choices.below(2) == 0;
    Plan p = plan(std::string(recursive ? "recursive destruction of " : "destruction of ") + name(e));
    // This goes before the rule, so even an element that is already invalid gets the same answer
    // here.
    if (!inTransaction)
        p.outcome = Outcome::Fails;  // refused outside a transaction
    else
        p.outcome = destroy(p.next, e, recursive);
    // A handle of its own, so the closure does not depend on m_elements.
    const ModelElement h = handle(e);
    if (recursive)
        p.run = [h] { h->destroyRecursively(); };
    else
        p.run = [h] { h->destroy(); };
    return p;
}

// ---------------------------------------------------------------------------
// Steps.

std::string Program::change(bool inTransaction, bool wrapped) {
    const std::size_t what = m_choices.below(100);
    // Of 100 draws, 22 go to single properties, 10 to UUID sequences, 16 to composites, 24 to
    // Owner sets, 6 to Holder sets, 10 to creations and 12 to destructions.
    Plan p = what < 22   ? planSingle()
             : what < 32 ? planUuidSequence()
             : what < 48 ? planComposite(inTransaction)
             : what < 72 ? planOwnerSet(inTransaction)
             : what < 78 ? planHolderSet(inTransaction)
             : what < 88 ? planCreate()
                         : planDestroy(inTransaction);
    // Written before the call, so that run can name this step even when the call raises.
    m_trace.push_back(std::string(wrapped ? "in a transaction of its own: " : "") + p.what);
    // What undo gives back, when the change makes a record.
    std::optional<State> before;
    // Taken before the call because a creation makes m_now grow. Inside a frame it is not needed,
    // as the frame has its own saved state.
    if (m_frames.empty()) before = m_now;
    std::optional<Transaction> own;
    if (wrapped) own.emplace(m_model.getImpl()->beginTransaction());
    std::string raised;
    try {
        p.run();
    } catch (const foundation::core::except::IMsgIDException& e) {
        // A refusal by the library, known by its message key. Whether it was expected is decided
        // below.
        raised = e.GetBaseMsgIDObj().key();
    } catch (const std::exception& e) {
        // Any other exception is a difference in itself, whatever the plan expected.
        return "raised " + std::string(e.what());
    }
    if (own) {
        // Without the commit, the reset below rolls the change back, so a refused change must
        // leave nothing behind in the real model.
        if (raised.empty()) own->commit();
        own.reset();
    }
    // Has to come before the outcome is looked at, since it may still change it.
    if (p.settle) p.settle(raised, p);
    if (p.outcome == Outcome::Succeeds && !raised.empty()) return "raised " + raised + ", expected a success";
    if (p.outcome == Outcome::Fails && raised.empty()) return "succeeded, expected a failure";
    // After a failure or with Either the state from before the step stands, and compare then
    // checks that the real elements agree with it.
    if (p.outcome == Outcome::Succeeds) m_now = std::move(p.next);
    pad(m_now);
    // A wrapped step leaves a record even if it changed nothing, as its transaction was committed.
    // Setting a boolean to the value it has therefore adds a record when wrapped and none
    // otherwise. Inside a frame nothing is added; the outermost commit makes one record for all.
    if (m_frames.empty() && raised.empty() && (wrapped || (p.opens && p.outcome == Outcome::Succeeds))) {
        m_undoable.push_back(std::move(*before));
        ++m_expectedCommits;
    }
    return {};
}

std::string Program::beginFrame() {
    m_trace.push_back("begin a transaction at depth " + std::to_string(m_frames.size() + 1));
    // The state is saved together with the transaction, as a rollback must return to exactly this
    // point.
    m_frames.push_back({std::make_unique<Transaction>(m_model.getImpl()->beginTransaction()), m_now});
    return {};
}

// Ends the transaction at `depth`, counted from 0, along with all those inside it. With three open
// and depth 1, two end and one stays open.
std::string Program::endFrame(std::size_t depth, bool commit) {
    m_trace.push_back(std::string(commit ? "commit" : "roll back") + " the transaction at depth " +
                      std::to_string(depth + 1) + " of " + std::to_string(m_frames.size()));
    if (commit) {
        // Those inside it are committed with it.
        m_frames[depth].transaction->commit();
        // An inner commit makes no record of its own: its changes can still be rolled back with
        // the transaction around it.
        if (depth == 0) {
            // The state from before the outermost transaction, since an undo takes back all of it
            // at once.
            m_undoable.push_back(m_frames[0].atStart);
            ++m_expectedCommits;
        }
    } else {
        // Destroyed without a commit: it and those inside it are rolled back.
        m_frames[depth].transaction.reset();
        m_now = m_frames[depth].atStart;
        // Elements created inside the transaction have no entry in the saved state; this adds them
        // as unknown.
        pad(m_now);
    }
    while (m_frames.size() > depth) m_frames.pop_back();
    return {};
}

std::string Program::undo() {
    m_trace.push_back("undo");
    // Undo must be refused while a transaction is open, and the model state is left as it is.
    if (!m_frames.empty()) {
        const std::string raised = raisedBy([&] { m_model.getImpl()->undo(); }).key;
        return raised.empty() ? "undo inside a transaction was not refused" : std::string();
    }
    const bool done = m_model.getImpl()->undo();
    // The library must have something to undo exactly when the model does, which checks that every
    // change left the expected number of records.
    if (done != !m_undoable.empty())
        return done ? "undo undid a transaction the model has not" : "nothing undone";
    if (done) {
        // Goes back to the state before the last record. There is no redo in the model, so the
        // state left behind is dropped.
        m_now = std::move(m_undoable.back());
        m_undoable.pop_back();
        pad(m_now);
    }
    return {};
}

std::string Program::step() {
    // Of 100 draws, 9 begin a transaction, 12 end the innermost one, 2 end an outer one, 5 undo
    // and 1 forgets the history. The rest make a change, as does a draw whose condition on the
    // depth does not hold.
    const std::size_t what = m_choices.below(100);
    const std::size_t depth = m_frames.size();
    if (what < 9) {
        // At most four transactions are nested.
        if (depth < 4) return beginFrame();
    } else if (what < 15) {
        if (depth > 0) return endFrame(depth - 1, true);
    } else if (what < 21) {
        if (depth > 0) return endFrame(depth - 1, false);
    } else if (what < 23) {
        // The depth is drawn from 0 to depth - 2, so it is never the innermost one, and at least
        // one transaction inside it is still open when it ends.
        if (depth > 1) return endFrame(m_choices.below(depth - 1), m_choices.below(2) == 0);
    } else if (what < 28) {
        return undo();
    } else if (what < 29) {
        m_trace.push_back("forget the history");
        // Allowed while transactions are open too; the frames keep their saved states, so they can
        // still be rolled back.
        m_model.getImpl()->forgetHistory();
        m_undoable.clear();
        return {};
    }
    // The second draw is taken only when no transaction is open. Half of these changes run bare
    // and rely on the bracket the library opens itself.
    const bool wrapped = depth == 0 && m_choices.below(2) == 0;
    return change(depth > 0 || wrapped, wrapped);
}

// Stops at the first problem, when the bytes are used up or after `maxSteps`. The result is empty
// if nothing differed.
std::string Program::run(int maxSteps) {
    for (int s = 0; s < maxSteps && !m_choices.done(); ++s) {
        std::string problem = step();
        // Compares the whole model after every step, not just the elements involved, so a side
        // effect elsewhere is found at the step that caused it.
        if (problem.empty()) problem = compare();
        if (problem.empty() && m_listening && m_log.commits != m_expectedCommits)
            problem = std::to_string(m_log.commits) + " transactions committed, expected " +
                      std::to_string(m_expectedCommits);
        if (!problem.empty()) {
            std::ostringstream out;
            // Every kind of step adds a line to the trace before it acts, so the last line is the
            // step that failed.
            out << "step " << s << ": " << m_trace.back() << ":\n  " << problem << "\nthe program ("
                << (m_listening ? "with" : "without") << " a listener):\n";
            for (std::size_t i = 0; i < m_trace.size(); ++i) out << "  " << i << ". " << m_trace[i] << "\n";
            return out.str();
        }
    }
    return {};
}

// ---------------------------------------------------------------------------
// The comparison.

std::string Program::compare() const {
    auto names = [&](const auto& ids) {
        std::string out = "(";
        // The opening parenthesis already counts as one character, so a size above 1 means that a
        // name has been written and a comma is due.
        for (int id : ids) out += (out.size() > 1 ? ", " : "") + name(id);
        return out + ")";
    };
    auto idsOf = [&](const std::vector<ModelElement>& held) {
        std::vector<int> out;
        for (const ModelElement& e : held) out.push_back(idOf(e.getImpl()));
        return out;
    };
    // Properties are compared by their Impl, so containment through the wrong property is seen
    // even if the container is right.
    const Property::Impl* commandsProperty =
        MetaPackageQorvCommands::getInstance()->m_CompositeCommand_commands.getImpl();
    const Property::Impl* bagChildrenProperty = TestPackage::get().bagChildren.getImpl();
    std::size_t valid = 0;
    for (int i = 0; i < static_cast<int>(m_elements.size()); ++i) {
        const ElementModel& m = now(i);
        const ModelElement& e = handle(i);
        const ClassInfo& cls = info(i);
        if (m.valid) ++valid;
        // Checked before the unknown elements are skipped: one whose creation was taken back must
        // be invalid in the real model.
        if (e->isValid() != m.valid) return differs(i, m.valid ? "is no longer valid" : "is still valid");
        if (!m.known) continue;
        const int container = idOf(e->getContainer());
        const Property::Impl* by = m.containing == Containing::Commands      ? commandsProperty
                                   : m.containing == Containing::BagChildren ? bagChildrenProperty
                                                                             : nullptr;
        // A container that is not registered gives -2 and so differs from every expected id.
        if (container != m.container || e->getContainingProperty() != by)
            return differs(i, "is contained by " + name(container) + ", expected " + name(m.container) +
                                  (by == bagChildrenProperty ? " (bagChildren)" : ""));
        for (std::size_t j = 0; j < cls.singles.size(); ++j) {
            const SingleCase& c = singleCases()[cls.singles[j]];
            if (c.holds(e, m.singles[j])) continue;
            // Only for the message: looks for the sample the field holds instead. Samples with
            // equal values give the last of them.
            int held = -1;
            for (int n = 0; n < 3; ++n)
                if (c.holds(e, n)) held = n;
            return differs(i, c.label + " holds " +
                                  (held < 0 ? "another value" : "sample " + std::to_string(held)) +
                                  ", expected sample " + std::to_string(m.singles[j]));
        }
        for (std::size_t j = 0; j < cls.uuidSequences.size(); ++j) {
            const SequenceCase& c = sequenceCases()[cls.uuidSequences[j]];
            // The type is certain because only sequences of kind "uuid_seq" were entered in the
            // class table.
            const auto& values = static_cast<const UuidSequence*>(c.get(e))->values();
            std::vector<int> held;
            for (const Uuid& u : values)
                held.push_back(static_cast<int>(std::find(m_pool.begin(), m_pool.end(), u) - m_pool.begin()));
            // A uuid outside the pool was turned into the pool's size, 5, which the model never
            // stores, so it cannot pass for one of the expected values.
            if (held != m.uuids[j])
                return differs(i, c.label + " has " + std::to_string(held.size()) + " values, expected " +
                                      std::to_string(m.uuids[j].size()) + " (or others)");
        }
        if (cls.composite) {
            // The result must match in order and in repetitions, including a Holder that is listed
            // without being contained.
            const std::vector<int> held = idsOf(CompositeCommand(e)->getCommands().getAllValuesAndProxies());
            if (held != m.commands)
                return differs(i, "commands " + names(held) + ", expected " + names(m.commands));
        }
        if (cls.kind == Kind::Owner) {
            for (int k = 0; k < kSetKinds; ++k) {
                const UnorderedElementSet<Node>& set = *(Owner(e).getImpl()->*kSets[k]);
                // Put into a sorted set first, because the real set promises no order.
                std::set<int> members;
                for (const Node& n : set.m_values) members.insert(idOf(n.getImpl()));
                if (members != m.sets[k].members)
                    return differs(i, std::string(kSetNames[k]) + " " + names(members) + ", expected " +
                                          names(m.sets[k].members));
                // Proxies are found again by their Impl, so it counts which of two equal ones was
                // kept. A proxy not in m_proxies finds no entry and shows as a missing one.
                std::map<Identity, int> pending;
                if (set.getProxies())
                    for (const auto& [id, proxy] : *set.getProxies())
                        for (std::size_t p = 0; p < m_proxies.size(); ++p)
                            if (m_proxies[p].handle.getImpl() == proxy.getImpl())
                                pending.emplace(m_proxies[p].identity, static_cast<int>(p));
                if (pending != m.sets[k].pending)
                    return differs(i, std::string(kSetNames[k]) + " has " + std::to_string(pending.size()) +
                                          " proxies pending, expected " +
                                          std::to_string(m.sets[k].pending.size()) + " (or others)");
            }
        }
        if (cls.kind == Kind::Node) {
            const Node n(e);
            // No referrer gives a null Impl and so -1, the same as in the model.
            if (idOf(n->referrer.getImpl()) != m.referrer)
                return differs(
                    i, "referrer " + name(idOf(n->referrer.getImpl())) + ", expected " + name(m.referrer));
            if (idOf(n->partOf.getImpl()) != m.partOf)
                return differs(i,
                               "partOf " + name(idOf(n->partOf.getImpl())) + ", expected " + name(m.partOf));
            // Compared as a list, so the order in which the Owners were linked has to come back
            // after a rollback or an undo.
            const std::vector<int> linkedBy = idsOf(n->linkedBy->getAllValuesAndProxies());
            if (linkedBy != m.linkedBy)
                return differs(i, "linkedBy " + names(linkedBy) + ", expected " + names(m.linkedBy));
        }
        if (cls.kind == Kind::Holder) {
            std::set<int> members;
            for (const CompositeCommand& c :
                 static_cast<const CompositeSet&>(*Holder(e)->composites).m_values)
                members.insert(idOf(c.getImpl()));
            if (members != m.composites)
                return differs(i, "composites " + names(members) + ", expected " + names(m.composites));
        }
    }
    // Catches what the loop cannot see: an element that the real model kept or made without this
    // program having registered it.
    if (m_model.getImpl()->size() != valid)
        return "the model holds " + std::to_string(m_model.getImpl()->size()) + " elements, expected " +
               std::to_string(valid);
    return {};
}

}  // namespace

// The first byte decides whether a listener is used, the rest the steps. The bytes must stay
// readable until this returns. An empty result means no difference; otherwise it is the report
// with the whole trace.
std::string runProgram(const std::uint8_t* data, std::size_t size, int maxSteps) {
    Program program(Choices(data, size));
    return program.run(maxSteps);
}

}  // namespace txnmodel
