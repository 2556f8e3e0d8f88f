#include "rz/Model.hpp"

#include "rz/Error.hpp"
#include "rz/meta/Meta.hpp"

#include <boost/container/small_vector.hpp>
#include <boost/uuid/uuid_io.hpp>

#include <algorithm>
#include <mutex>
#include <utility>

namespace rz::zero {

// ---------------------------------------------------------------------------
// Process-wide table of models by identity.

namespace {
std::mutex& tableMutex() {
    static std::mutex m;
    return m;
}
std::unordered_map<std::u16string, Model::Impl*>& modelTable() {
    static auto* t = new std::unordered_map<std::u16string, Model::Impl*>();
    return *t;
}
constexpr std::size_t kInertDepth = ~std::size_t{0};
/// Room in a vector for `extra` more entries, growing geometrically, so that
/// making room before each of many merges costs amortised constant time.
template <class V>
inline void makeRoom(V& v, std::size_t extra) {
    const std::size_t needed = v.size() + extra;
    if (needed > v.capacity()) v.reserve(std::max(needed, 2 * v.capacity()));
}
// Records of ended frames kept for the next frames.
constexpr std::size_t kSpareRecords = 8;
// Room a record may keep between transactions: entries of its lists, and of
// its tables, which clearing sweeps whole.
constexpr std::size_t kKeptRoom = 4096;
constexpr std::size_t kKeptTableRoom = 64;
}  // namespace

Model::Model(Impl* impl) noexcept : m_impl(impl) {
    if (m_impl) m_impl->addRef();
}
Model::Model(const Model& o) noexcept : Model(o.m_impl) {}
Model::~Model() {
    if (m_impl) m_impl->removeRef();
}

Model Model::create() { return Model(new Impl(false)); }

Model Model::Impl::findByIdentity(const std::u16string& identity) {
    std::lock_guard lock(tableMutex());
    auto it = modelTable().find(identity);
    if (it == modelTable().end()) return Model();
    // A model whose last reference is going away must not be revived.
    if (!it->second->tryAddRef()) return Model();
    Model m(it->second);
    it->second->removeRef();
    return m;
}

// ---------------------------------------------------------------------------
// Records.
//
// Rolling back a frame gives back every element as it was when the frame
// began; undo gives back what the undone transaction found. Each frame keeps,
// for that, a log of steps, each undoing one change when the log runs
// backwards, and an element's base frame (the outermost open frame, or the one
// right inside the frame that created the element: rolling that one back
// removes the element anyway) keeps a storage of its old values as well:
// - the storage takes a property's value the first time a transaction changes
//   it, unless the change is one of a collection that names its inverse. A
//   frame nested inside the base logs a "from base" step for it, which restores
//   that value.
// - inverse: a change of a collection names its inverse (an append is undone
//   by dropping the new entries, a removal by putting the element back at its
//   place), so a transaction that changes a collection keeps the size of its
//   changes, never a copy of the collection;
// - snapshot: a change without an inverse of a property that the transaction
//   changed already, and not through the storage, copies the property's
//   current value into a storage of the step's own.
// A property is restored by the storage or by steps, never both: once a
// transaction logged a step for it, the storage no longer takes it. A snapshot
// or a from-base step restores its property outright, so the frame that holds
// it needs no step for the property's later changes (its cover). A nested
// frame that commits hands its steps to the frame around it, which keeps those
// it does not cover already; the outermost frame hands its log to the history.

/// What a change is to: one property index, whatever index the framework
/// handed out, or the element's container.
struct Model::Impl::Target {
    std::uint64_t index;
    bool container;
};

namespace {
using Target = Model::Impl::Target;
// Covers looked up by a scan up to this many elements, by a table above.
constexpr std::size_t kScannedCovers = 8;

/// A set of targets: indices below 64 in one word, others (a class with more
/// properties, a property placed in no class) in a list.
class Targets {
public:
    bool contains(const Target& t) const noexcept {
        if (t.container) return m_container;
        if (t.index < 64) return (m_low >> t.index & 1u) != 0;
        return std::find(m_high.begin(), m_high.end(), t.index) != m_high.end();
    }
    void add(const Target& t) {
        if (t.container)
            m_container = true;
        else if (t.index < 64)
            m_low |= std::uint64_t{1} << t.index;
        else if (!contains(t))
            m_high.push_back(t.index);
    }
    /// As add, unless the list has no room: a cover left out only costs steps.
    void addIfRoom(const Target& t) noexcept {
        try {
            add(t);
        } catch (...) {
        }
    }

private:
    std::uint64_t m_low = 0;
    bool m_container = false;
    std::vector<std::uint64_t> m_high;
};

/// An element's capture in its base frame.
struct CaptureEntry {
    ModelElement element;
    std::unique_ptr<ModelElement::Impl::Storage> storage;
    /// Targets that a frame of the transaction logged a step for, which the
    /// storage therefore no longer takes (kept also when that frame rolled
    /// back: a step where none was needed costs, but restores exactly).
    Targets logged;
};
/// Held inline for the one element most transactions change.
using CaptureEntries = boost::container::small_vector<CaptureEntry, 1>;
/// What the history keeps of a capture.
struct KeptEntry {
    ModelElement element;
    std::unique_ptr<ModelElement::Impl::Storage> storage;
};

/// Whether `storage` holds the old value of `t`.
bool holds(const ModelElement::Impl::Storage& storage, const Target& t) noexcept {
    return t.container ? storage.hasOldContainer() : storage.isChanged(t.index);
}
/// Whether `storage` can hold the old value of `t`.
bool canHold(const ModelElement::Impl::Storage& storage, const Target& t) noexcept {
    return t.container || t.index < storage.propertyCount();
}
/// Saves the current value of `t` into `storage` and marks it.
void save(const ModelElement::Impl& e, ModelElement::Impl::Storage& storage, const Target& t) {
    if (t.container) {
        storage.setOldContainer(ModelElement(e.getContainer()), meta::Property(e.getContainingProperty()));
    } else {
        e.copyValue(&storage, t.index);
        storage.setChanged(t.index);
    }
}
}  // namespace

/// One step of a frame's log.
struct Model::Impl::Step {
    enum class Kind : std::uint8_t { FromBase, Snapshot, Inverse };
    Kind kind;
    Target target;
    std::size_t baseDepth;  // the frame of the element's entry
    std::size_t baseEntry;  // its place in that frame's entries (in the history's, once kept)
    std::unique_ptr<ModelElement::Impl::Storage> snapshot;
    CollectionUndo undo;
};

/// A committed outermost transaction as the history keeps it: the old values
/// of the elements it changed and, when there are any, the elements it created
/// and destroyed and the steps of its log; nothing of the lookup tables of an
/// open frame. The history holds it by value (no block of its own: a single
/// change keeps one block, its storage). Its room is made while the
/// transaction runs, so that the commit allocates nothing.
struct Model::Impl::History {
    struct Lists {
        std::vector<ModelElement> created;
        std::vector<ModelElement> destroyed;
        std::vector<Step> log;
    };
    boost::container::small_vector<KeptEntry, 1> modified;
    std::unique_ptr<Lists> lists;

    const std::vector<ModelElement>& created() const noexcept { return lists ? lists->created : none(); }
    const std::vector<ModelElement>& destroyed() const noexcept { return lists ? lists->destroyed : none(); }
    static const std::vector<ModelElement>& none() noexcept {
        static const std::vector<ModelElement> empty;
        return empty;
    }
};

struct Model::Impl::Record {
    using Storage = ModelElement::Impl::Storage;

    // The transaction of the frame, told when the frame ends.
    Transaction* owner = nullptr;
    using Entry = CaptureEntry;
    /// What the frame's steps restore outright, per element: its later changes
    /// of those targets need no step.
    struct Cover {
        const ModelElement::Impl* element;
        Targets full;
    };

    std::vector<ModelElement> created;
    // The elements of `created`, looked up: one table, no block per element
    // (a node each, freed at the end of the transaction, would leave a hole
    // beside every element it created, where later small blocks then land).
    detail::PointerSet<ModelElement::Impl> createdSet;
    std::vector<ModelElement> destroyed;
    CaptureEntries modified;  // in the order of first modification
    // The places of entries from 2^16 on, which elements do not remember.
    std::unordered_map<const ModelElement::Impl*, std::size_t> farIndex;
    std::vector<Step> log;
    std::vector<Cover> covers;
    History history;       // what an outermost frame that keeps one hands the history
    bool keeping = false;  // whether it does
    // Steps of inner frames that may come into this log when they commit; the
    // log has room for them, so that an inner commit cannot fail.
    std::size_t incoming = 0;
    bool outermost = false;
    std::unordered_map<const ModelElement::Impl*, std::size_t> coverIndex;

    std::size_t findEntry(const ModelElement::Impl& e) const {
        // Entries are made only in the element's base frame, which stays its
        // base while the entry lives, so an element has at most one entry in
        // the open frames, and remembers its place (below 2^16) in it. A place
        // remembered that is not its entry here is its entry elsewhere, or a
        // stale one of an ended frame: none here.
        const std::size_t hint = e.m_entryHint;
        if (hint != ModelElement::Impl::kNoHint)
            return hint < modified.size() && modified[hint].element.getImpl() == &e ? hint : npos;
        if (farIndex.empty()) return npos;
        auto it = farIndex.find(&e);
        return it == farIndex.end() ? npos : it->second;
    }
    /// The place of `e`'s entry, made with a new storage if it has none.
    std::size_t entryFor(ModelElement::Impl& e);
    /// `e`'s cover, made empty if it has none.
    Cover& coverFor(const ModelElement::Impl& e);
    Cover* findCover(const ModelElement::Impl& e) {
        if (covers.size() <= kScannedCovers) {
            for (Cover& c : covers)
                if (c.element == &e) return &c;
            return nullptr;
        }
        auto it = coverIndex.find(&e);
        return it == coverIndex.end() ? nullptr : &covers[it->second];
    }
    bool covered(const ModelElement::Impl& e, const Target& t) {
        const Cover* c = findCover(e);
        return c && c->full.contains(t);
    }
    /// Empty again, keeping the room its containers have.
    void clear() noexcept {
        created.clear();
        destroyed.clear();
        modified.clear();
        log.clear();
        covers.clear();
        incoming = 0;
        createdSet.clear();
        // Clearing a table sweeps all its buckets, even when it holds nothing.
        if (!farIndex.empty()) farIndex.clear();
        if (!coverIndex.empty()) coverIndex.clear();
    }
    /// Whether its room is large enough to give back rather than keep.
    bool large() const noexcept {
        return modified.capacity() > kKeptRoom || created.capacity() > kKeptRoom ||
               log.capacity() > kKeptRoom || destroyed.capacity() > kKeptRoom ||
               covers.capacity() > kKeptRoom || createdSet.capacity() > kKeptTableRoom ||
               farIndex.bucket_count() > kKeptTableRoom || coverIndex.bucket_count() > kKeptTableRoom;
    }
    static constexpr std::size_t npos = ~std::size_t{0};
};

Model::Impl::Impl(bool frozen) : m_freezer(frozen) {
    m_lent.m_impl = this;  // adopted, not counted: cleared before it could give anything back
    m_spareRecords.reserve(kSpareRecords);
    std::string id = boost::uuids::to_string(generateNewUuid());
    m_identity.assign(id.begin(), id.end());
    std::lock_guard lock(tableMutex());
    modelTable()[m_identity] = this;
}

Model::Impl::~Impl() {
    markDeleting();
    m_lent.m_impl = nullptr;
    {
        std::lock_guard lock(tableMutex());
        modelTable().erase(m_identity);
    }
    // Elements that outlive the model lose their model.
    m_allElements.forEach([](ModelElement::Impl* e) { e->m_model = nullptr; });
    m_frames.clear();
    m_undo.clear();
    // The references the table holds; the elements no longer reach the model.
    m_elements.forEach([](ModelElement::Impl* e) { e->removeRef(); });
    m_elements.clear();
}

ModelElement Model::Impl::findElement(const boost::uuids::uuid& uuid, FindElementBehavior behavior) const {
    ModelElement::Impl* e = m_elements.find(uuid);
    if (!e || (behavior == FindElementBehavior::ValidOnly && !e->isValid())) return ModelElement();
    return ModelElement(e);
}

std::vector<ModelElement> Model::Impl::elements() const {
    std::vector<ModelElement> out;
    out.reserve(m_elements.size());
    m_elements.forEach([&](ModelElement::Impl* e) { out.emplace_back(e); });
    return out;
}

void Model::Impl::addListener(ModelListener* l) { m_listeners.push_back(l); }
void Model::Impl::removeListener(ModelListener* l) {
    m_listeners.erase(std::remove(m_listeners.begin(), m_listeners.end(), l), m_listeners.end());
}

// ---------------------------------------------------------------------------
// Transactions.

Transaction Model::Impl::beginTransaction(bool) {
    if (m_restoring) return Transaction(this, kInertDepth);
    // A frame reuses a record that an earlier one left, so that a nested
    // transaction (every setter opens one) allocates nothing once warm.
    makeRoom(m_frames, 1);
    std::unique_ptr<Record> record;
    if (!m_spareRecords.empty()) {
        record = std::move(m_spareRecords.back());
        m_spareRecords.pop_back();
    } else {
        record = std::make_unique<Record>();
    }
    record->outermost = m_frames.empty();
    record->keeping = record->outermost && m_keepsHistory;
    // What the commit needs, so that it cannot fail for want of memory.
    if (record->keeping) m_undo.reserveOne();
    // Alive while any frame is open: nothing below fails any more.
    if (m_frames.empty()) addRef();
    m_frames.push_back(std::move(record));
    Transaction t(this, m_frames.size() - 1);
    m_frames.back()->owner = &t;
    return t;
}

void Model::Impl::recycle(std::unique_ptr<Record> record) noexcept {
    record->clear();
    // Between transactions a model keeps one small record for the next one. A
    // record that grew large gives its room back: kept, it would make every
    // frame that reuses it pay for sweeping its tables.
    if (m_frames.empty()) m_spareRecords.clear();
    if (record->large()) return;
    // The room was made with the model, so keeping one cannot fail.
    if (m_spareRecords.size() < m_spareRecords.capacity()) m_spareRecords.push_back(std::move(record));
}

std::unique_ptr<Model::Impl::Record> Model::Impl::popFrame() noexcept {
    std::unique_ptr<Record> record = std::move(m_frames.back());
    m_frames.pop_back();
    if (record->owner) record->owner->m_model = nullptr;
    record->owner = nullptr;
    return record;
}

Transaction::Transaction(Transaction&& o) noexcept
    : m_model(std::exchange(o.m_model, nullptr)), m_depth(o.m_depth), m_done(o.m_done) {
    if (m_model && m_depth != kInertDepth && !m_done) m_model->m_frames[m_depth]->owner = this;
}

Transaction::~Transaction() {
    if (!isOpen() || m_depth == kInertDepth) return;
    // A destructor cannot pass a failed restore on; the rollback still restores
    // everything else.
    try {
        m_model->rollbackFrame(m_depth);
    } catch (...) {
    }
}

bool Transaction::isOpen() const noexcept { return m_model && !m_done; }

void Transaction::commit(const boost::optional<Value>&) {
    if (!isOpen()) detail::raise("TransactionNotOpen");
    // The commit ends the frame (and tells this transaction so); the model may
    // be gone once it returns.
    if (m_depth != kInertDepth) m_model->commitFrame(m_depth);
    m_done = true;
}

namespace {
/// Gives back, last of all, the reference a model holds on itself while a
/// frame is open; the model may be gone after it.
struct SelfReference {
    const ElementImpl* model;
    explicit SelfReference(const ElementImpl* m) noexcept : model(m) {}
    SelfReference(const SelfReference&) = delete;
    ~SelfReference() {
        if (model) model->removeRef();
    }
};
}  // namespace

void Model::Impl::releaseRoom(const Step& step, std::size_t from, std::size_t to) noexcept {
    for (std::size_t j = std::max(step.baseDepth, from); j < to; ++j) --m_frames[j]->incoming;
}

void Model::Impl::commitFrame(std::size_t depth) {
    // Inner transactions still open when an outer one commits are committed with it.
    while (m_frames.size() > depth + 1) commitFrame(m_frames.size() - 1);
    // Whatever can fail happens while the frame is still open, so that a failed
    // commit leaves it to be rolled back with nothing lost.
    Record& record = *m_frames.back();
    if (m_frames.size() > 1) {
        const std::size_t outerDepth = m_frames.size() - 2;
        Record& outer = *m_frames[outerDepth];
        // An inner commit merges into the outer transaction: its element lists
        // move, and the steps the outer frame does not restore already move to
        // its log. The steps of elements whose base is this frame go: the outer
        // frame created those elements, and removes them on rollback anyway.
        // Room (and every cover the steps need) is made first, then nothing fails.
        makeRoom(outer.created, record.created.size());
        makeRoom(outer.destroyed, record.destroyed.size());
        outer.createdSet.reserve(record.createdSet.size());
        record.createdSet.forEach([&](ModelElement::Impl* e) { outer.createdSet.insert(e); });
        for (auto& e : record.created) outer.created.push_back(std::move(e));
        for (auto& e : record.destroyed) outer.destroyed.push_back(std::move(e));
        for (Step& step : record.log) {
            if (step.baseDepth > outerDepth) continue;
            // The room made for the step in this frame and beyond it.
            releaseRoom(step, outerDepth, outerDepth + 1);
            const ModelElement::Impl& e = *stepElement(step);
            bool keep = !outer.covered(e, step.target);
            if (keep && step.baseDepth == outerDepth) {
                const auto& storage = outer.modified[step.baseEntry].storage;
                keep = !(storage && holds(*storage, step.target));
            }
            if (!keep) {
                releaseRoom(step, 0, outerDepth);
                continue;
            }
            if (step.kind != Step::Kind::Inverse) outer.findCover(e)->full.addIfRoom(step.target);
            outer.log.push_back(std::move(step));
        }
        record.log.clear();
        recycle(popFrame());
        return;
    }
    const bool lists = !record.created.empty() || !record.destroyed.empty() || !record.log.empty();
    if (m_keepsHistory) {
        // Room made while the transaction ran (or now, when the model began
        // keeping history meanwhile): the moves below cannot fail.
        History& kept = record.history;
        kept.modified.reserve(record.modified.size());
        if (lists && !kept.lists) kept.lists = std::make_unique<History::Lists>();
        m_undo.reserveOne();
    }
    for (auto& entry : record.modified)
        if (entry.storage && entry.element.getImpl()) entry.storage->revertUnchanged(entry.element.getImpl());
    if (m_keepsHistory) {
        History& kept = record.history;
        if (lists) {
            kept.lists->created = std::move(record.created);
            kept.lists->destroyed = std::move(record.destroyed);
            kept.lists->log = std::move(record.log);
        } else {
            kept.lists.reset();
        }
        for (CaptureEntry& entry : record.modified)
            kept.modified.push_back(KeptEntry{std::move(entry.element), std::move(entry.storage)});
        m_undo.push(std::move(kept));
        kept.modified.clear();
    }
    recycle(popFrame());
    const SelfReference last(this);
    notifyListeners([&](ModelListener& l) { l.committed(); });
}

void Model::Impl::rollbackFrame(std::size_t depth) {
    // Every frame is reverted even when a restore in one of them fails; the first
    // failure is reported after the rest.
    std::exception_ptr failure;
    while (m_frames.size() > depth) {
        try {
            revertFrame(*m_frames.back());
        } catch (...) {
            if (!failure) failure = std::current_exception();
        }
        recycle(popFrame());
    }
    const SelfReference last(m_frames.empty() ? this : nullptr);
    notifyListeners([&](ModelListener& l) { l.rolledBack(); });
    if (failure) std::rethrow_exception(failure);
}

namespace {
/// Restores, from `storage`, only `t`: the storage's other marks are hidden
/// meanwhile and kept.
void restoreOne(ModelElement::Impl& e, ModelElement::Impl::Storage& storage, const Target& t) {
    struct Marks {
        ModelElement::Impl::Storage& s;
        ChangedBits bits = s.changedBits();
        bool container = s.hasOldContainer();
        ~Marks() {
            s.setChangedBits(std::move(bits));
            s.setContainerRecorded(container);
        }
    } marks{storage};
    ChangedBits only(marks.bits.size());
    if (!t.container) only.set(t.index);
    storage.setChangedBits(std::move(only));
    storage.setContainerRecorded(t.container);
    e.copyStateFromStorage(&storage);
}

/// Undoes the steps of a log, latest first; the first failure is kept in
/// `failure` and the rest still run. `element` finds a step's element,
/// `storage` the storage a from-base step restores from.
template <class ElementOf, class StorageOf>
void runBackwards(const std::vector<Model::Impl::Step>& log, ElementOf&& element, StorageOf&& storage,
                  std::exception_ptr& failure);
}  // namespace

ModelElement::Impl* Model::Impl::stepElement(const Step& step) const noexcept {
    return m_frames[step.baseDepth]->modified[step.baseEntry].element.getImpl();
}

namespace {
template <class ElementOf, class StorageOf>
void runBackwards(const std::vector<Model::Impl::Step>& log, ElementOf&& element, StorageOf&& storage,
                  std::exception_ptr& failure) {
    using Kind = Model::Impl::Step::Kind;
    for (auto it = log.rbegin(); it != log.rend(); ++it) {
        try {
            ModelElement::Impl& e = *element(*it);
            switch (it->kind) {
                case Kind::FromBase:
                    restoreOne(e, *storage(*it), it->target);
                    break;
                case Kind::Snapshot:
                    e.copyStateFromStorage(it->snapshot.get());
                    break;
                case Kind::Inverse:
                    it->undo.collection->undoChange(it->undo);
                    break;
            }
        } catch (...) {
            if (!failure) failure = std::current_exception();
        }
    }
}
}  // namespace

void Model::Impl::revertFrame(Record& record) {
    // The steps will not come into the frames around this one.
    const std::size_t depth = m_frames.size() - 1;
    for (const Step& step : record.log) releaseRoom(step, 0, depth);
    revert(record.created, record.destroyed, record.modified, [&](std::exception_ptr& failure) {
        runBackwards(
            record.log, [&](const Step& s) { return stepElement(s); },
            [&](const Step& s) { return m_frames[s.baseDepth]->modified[s.baseEntry].storage.get(); },
            failure);
        record.log.clear();
    });
}

bool Model::Impl::undo() {
    if (!m_frames.empty()) detail::raise("TransactionOpen");
    if (m_freezer.isFrozen()) detail::raise("ModelFrozen");
    if (m_undo.empty()) return false;
    const History record = std::move(m_undo.back());
    m_undo.pop();
    revert(record.created(), record.destroyed(), record.modified, [&](std::exception_ptr& failure) {
        if (!record.lists) return;
        // The history's log holds no from-base step: those stay in nested frames.
        runBackwards(
            record.lists->log, [&](const Step& s) { return record.modified[s.baseEntry].element.getImpl(); },
            [&](const Step& s) { return record.modified[s.baseEntry].storage.get(); }, failure);
    });
    notifyListeners([&](ModelListener& l) { l.rolledBack(); });
    return true;
}

template <class Modified, class Steps>
void Model::Impl::revert(const std::vector<ModelElement>& created, const std::vector<ModelElement>& destroyed,
                         Modified& modified, Steps&& steps) {
    // Restoring must not record anything itself, and must finish even when one
    // element's restore fails: the first failure is reported after the rest.
    struct Restoring {
        bool& flag;
        bool old;
        explicit Restoring(bool& f) : flag(f), old(f) { flag = true; }
        ~Restoring() { flag = old; }
    } guard(m_restoring);
    std::exception_ptr failure;
    for (auto it = destroyed.rbegin(); it != destroyed.rend(); ++it) {
        ModelElement::Impl* e = it->getImpl();
        e->setValid(true);
        try {
            hold(*e);
        } catch (...) {
            if (!failure) failure = std::current_exception();
        }
    }
    steps(failure);
    for (auto it = modified.rbegin(); it != modified.rend(); ++it) {
        if (!it->storage) continue;
        try {
            it->element.getImpl()->copyStateFromStorage(it->storage.get());
        } catch (...) {
            if (!failure) failure = std::current_exception();
        }
    }
    for (auto it = created.rbegin(); it != created.rend(); ++it) {
        ModelElement::Impl* e = it->getImpl();
        letGo(*e);  // the record still holds it
        e->invalidate();
    }
    if (failure) std::rethrow_exception(failure);
}

void Model::Impl::prepareHistoryLists() {
    Record& outermost = *m_frames.front();
    if (outermost.keeping && !outermost.history.lists)
        outermost.history.lists = std::make_unique<History::Lists>();
}

void Model::Impl::checkChangeable() const {
    if (m_freezer.isFrozen()) detail::raise("ModelFrozen");
    if (m_frames.empty()) detail::raise("NoTransaction");
}

void Model::Impl::hold(ModelElement::Impl& e) {
    ModelElement::Impl* held = m_elements.find(e.getUuid());
    if (held == &e) {
        e.m_announced = true;
        return;
    }
    if (held) {
        // Displaces an element no longer valid, whose reference goes last: it
        // may be the last one.
        m_elements.replace(&e);
        e.addRef();
        held->m_announced = false;
        held->removeRef();
    } else {
        m_elements.insertNew(&e);
        e.addRef();
    }
    e.m_announced = true;
}

bool Model::Impl::letGo(ModelElement::Impl& e) noexcept {
    if (m_elements.find(e.getUuid()) != &e) return false;
    m_elements.erase(e.getUuid());
    e.m_announced = false;
    e.removeRef();
    return true;
}

void Model::Impl::elementCreated(ModelElement::Impl& e) {
    checkChangeable();
    const ModelElement::Impl* held = m_elements.find(e.getUuid());
    if (held && held != &e && held->isValid()) detail::raise("DuplicateElement", {e.identifier()});
    prepareHistoryLists();
    // Recorded before the model holds it, and the record undone when the model
    // cannot take it: a failure leaves both as they were.
    Record& top = *m_frames.back();
    top.createdSet.reserve(1);  // the insert below cannot fail
    top.created.push_back(e.self());
    try {
        hold(e);
    } catch (...) {
        top.created.pop_back();
        throw;
    }
    top.createdSet.insert(&e);
    notifyListeners([&](ModelListener& l) { l.created(e); });
}

std::size_t Model::Impl::firstRecordingFrame(const ModelElement::Impl& e) const {
    // Nothing is captured in the frame that created the element, nor in the frames
    // around it: rolling any of those back removes the element anyway. The frames
    // nested inside it capture as for any element, so that their rollback restores
    // only what they changed.
    std::size_t first = 0;
    for (std::size_t i = m_frames.size(); i-- > 0;) {
        const auto& createdSet = m_frames[i]->createdSet;
        if (createdSet.contains(&e)) {
            first = i + 1;
            break;
        }
    }
    // An element not announced to the model (still being built, or already
    // destroyed) has nothing a rollback could restore it into.
    return e.m_announced ? first : m_frames.size();
}

std::size_t Model::Impl::Record::entryFor(ModelElement::Impl& e) {
    const std::size_t found = findEntry(e);
    if (found != npos) return found;
    // The history takes the entries at commit: its room grows with them.
    if (keeping && history.modified.capacity() <= modified.size())
        history.modified.reserve(std::max(modified.size() + 1, 2 * history.modified.capacity()));
    // The storage alone: the old values are all a rollback or undo needs, so
    // the framework makes no change record.
    Entry fresh{e.self(), std::unique_ptr<Storage>(e.createStorage()), {}};
    modified.push_back(std::move(fresh));
    const std::size_t place = modified.size() - 1;
    if (place >= ModelElement::Impl::kNoHint) {
        try {
            farIndex.emplace(&e, place);
        } catch (...) {
            modified.pop_back();
            throw;
        }
    }
    e.rememberEntry(place);
    return place;
}

Model::Impl::Record::Cover& Model::Impl::Record::coverFor(const ModelElement::Impl& e) {
    if (Cover* found = findCover(e)) return *found;
    covers.push_back(Cover{&e, {}});
    try {
        if (covers.size() > kScannedCovers) {
            if (coverIndex.empty()) {
                for (std::size_t i = 0; i < covers.size(); ++i) coverIndex.emplace(covers[i].element, i);
            } else {
                coverIndex.emplace(&e, covers.size() - 1);
            }
        }
    } catch (...) {
        coverIndex.clear();
        covers.pop_back();
        throw;
    }
    return covers.back();
}

void Model::Impl::capture(ModelElement::Impl& e, const Target& t, const CollectionUndo* undo) {
    const std::size_t base = firstRecordingFrame(e);
    if (base >= m_frames.size()) return;
    Record& baseRecord = *m_frames[base];
    const std::size_t entryIndex = baseRecord.entryFor(e);
    Record::Entry& entry = baseRecord.modified[entryIndex];
    ModelElement::Impl::Storage* storage = entry.storage.get();
    if (!storage) return;  // the element keeps no old values
    const bool inStorage = holds(*storage, t);
    const bool inverse = undo && !t.container;
    // The storage takes the value unless a step of the transaction restores it.
    const bool first = !inStorage && !entry.logged.contains(t);
    const bool storable = canHold(*storage, t);
    const std::size_t top = m_frames.size() - 1;
    Record& topRecord = *m_frames[top];
    if (top == base) {
        if (inStorage || baseRecord.covered(e, t)) return;
        if (first && !inverse && storable) {
            save(e, *storage, t);
            return;
        }
    } else if (topRecord.covered(e, t)) {
        return;
    }
    Step step{Step::Kind::Inverse, t, base, entryIndex, nullptr, {}};
    if (inverse) {
        step.undo = *undo;
    } else if (!storable) {
        return;  // nothing could restore it: no storage slot, no inverse
    } else if (top != base && first) {
        step.kind = Step::Kind::FromBase;
    } else {
        step.kind = Step::Kind::Snapshot;
        step.snapshot.reset(e.createStorage());
        save(e, *step.snapshot, t);
    }
    // Room for the step, and its element's cover, in this frame and in every
    // frame it may reach by inner commits, so that those cannot fail; the
    // history's lists, if the step may reach it.
    if (base == 0) prepareHistoryLists();
    Record::Cover& cover = topRecord.coverFor(e);
    makeRoom(topRecord.log, topRecord.incoming + 1);
    // The base frame needs the cover only for a snapshot: its storage restores
    // what a step from base would, and an inverse adds to no cover.
    for (std::size_t j = base; j < top; ++j) {
        Record& between = *m_frames[j];
        if (j > base || step.kind == Step::Kind::Snapshot) between.coverFor(e);
        makeRoom(between.log, between.incoming + 1);
    }
    if (step.kind == Step::Kind::FromBase)
        save(e, *storage, t);
    else if (!inStorage)
        entry.logged.add(t);
    // Nothing fails from here on.
    for (std::size_t j = base; j < top; ++j) ++m_frames[j]->incoming;
    if (step.kind != Step::Kind::Inverse) cover.full.addIfRoom(t);
    topRecord.log.push_back(std::move(step));
}

void Model::Impl::elementModifying(ModelElement::Impl& e, std::uint64_t index, const CollectionUndo* undo) {
    if (m_restoring) return;
    checkChangeable();
    capture(e, Target{index, false}, undo);
    notifyListeners([&](ModelListener& l) { l.modifying(e, index); });
}

void Model::Impl::elementContainerChanging(ModelElement::Impl& e) {
    // A container changes only inside a change of a collection, which announced
    // itself (and was refused if the model may not change); outside one there is
    // nothing to record the old container in.
    if (m_restoring || m_frames.empty()) return;
    capture(e, Target{0, true}, nullptr);
}

void Model::Impl::elementDestroyed(ModelElement::Impl& e) {
    checkChangeable();
    if (m_elements.find(e.getUuid()) != &e) return;
    prepareHistoryLists();
    // Recorded before the model lets it go, so that a rollback gives it back.
    m_frames.back()->destroyed.push_back(e.self());
    letGo(e);
    notifyListeners([&](ModelListener& l) { l.destroyed(e); });
}

ModelElement::Impl::Storage* Model::Impl::currentStorage(const ModelElement::Impl& e) const {
    // The innermost frame that copied old values of `e`: a nested frame's first
    // snapshot of it, or else the base frame's storage.
    for (std::size_t i = m_frames.size(); i-- > 0;) {
        const Record& record = *m_frames[i];
        for (const Step& step : record.log)
            if (step.snapshot && stepElement(step) == &e) return step.snapshot.get();
        const std::size_t entry = record.findEntry(e);
        if (entry != Record::npos) return record.modified[entry].storage.get();
    }
    return nullptr;
}

ModelElement::Impl::Storage* Model::Impl::lastCommittedStorage(const ModelElement::Impl& e) const {
    if (m_undo.empty()) return nullptr;
    for (const KeptEntry& kept : m_undo.back().modified)
        if (kept.element.getImpl() == &e) return kept.storage.get();
    return nullptr;
}

void Model::Impl::forgetHistory() noexcept {
    m_undo.clear();  // and its room, but for one chunk
}

bool Model::Impl::canUndo() const noexcept { return !m_undo.empty(); }

// ---------------------------------------------------------------------------
// A change with a transaction of its own.

Model::Impl::Change::Change(Model::Impl& model, ModelElement::Impl& e, std::uint64_t index)
    : m_model(model), m_element(e) {
    if (!model.m_listeners.empty()) {
        m_way = Way::Nested;
        m_transaction.emplace(model.beginTransaction(false));
        e.notifyModifying(index);
        return;
    }
    if (!model.m_frames.empty() || model.m_restoring) {
        e.notifyModifying(index);
        return;
    }
    // What an outermost transaction would check and record for this one change.
    e.refuseInvalid();
    if (model.m_freezer.isFrozen()) detail::raise("ModelFrozen");
    if (!model.m_keepsHistory) return;
    model.m_undo.reserveOne();
    m_way = Way::Alone;
    if (!e.m_announced) return;
    m_captured = true;
    std::unique_ptr<ModelElement::Impl::Storage> storage(e.createStorage());
    if (storage) save(e, *storage, Target{index, false});
    m_storage = std::move(storage);
}

void Model::Impl::Change::commit() {
    switch (m_way) {
        case Way::Direct:
            return;
        case Way::Nested:
            m_transaction->commit();
            return;
        case Way::Alone:
            break;
    }
    m_way = Way::Direct;
    History kept;
    if (m_captured) kept.modified.push_back(KeptEntry{m_element.self(), std::move(m_storage)});
    if (!kept.modified.empty() && kept.modified.front().storage) {
        try {
            kept.modified.front().storage->revertUnchanged(&m_element);
        } catch (...) {
            // As a failed commit of the transaction would: the old value is back.
            m_model.revert(History::none(), History::none(), kept.modified, [](auto&) {});
            throw;
        }
    }
    m_model.m_undo.push(std::move(kept));  // its room was made
}

// ---------------------------------------------------------------------------
// Freezer.

Model::Thawer Model::Freezer::thaw() { return Thawer(this); }

}  // namespace rz::zero
