#include "rz/Model.hpp"

#include "rz/Error.hpp"
#include "rz/meta/Meta.hpp"

#include <boost/uuid/uuid_io.hpp>

#include <algorithm>
#include <mutex>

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
/// Room for `extra` more entries, growing geometrically, so that making room
/// before each of many merges costs amortised constant time.
template <class C>
void makeRoom(C& c, std::size_t extra) {
    const std::size_t needed = c.size() + extra;
    if constexpr (requires { c.capacity(); }) {
        if (needed > c.capacity()) c.reserve(std::max(needed, 2 * c.capacity()));
    } else {
        if (static_cast<float>(needed) > c.max_load_factor() * static_cast<float>(c.bucket_count()))
            c.reserve(std::max(needed, 2 * c.size()));
    }
}
// Records of ended frames kept for the next frames of the same transaction.
constexpr std::size_t kSpareRecords = 8;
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

struct Model::Impl::Record {
    std::uint64_t serial = 0;
    struct Entry {
        ModelElement element;
        std::unique_ptr<ModelElement::Impl::Storage> storage;
        std::unique_ptr<ModelElement::Impl::Changes> changes;
    };
    std::vector<ModelElement> created;
    std::unordered_set<const ModelElement::Impl*> createdSet;
    std::vector<ModelElement> destroyed;
    std::vector<Entry> modified;  // in the order of first modification
    std::unordered_map<const ModelElement::Impl*, std::size_t> modifiedIndex;

    Entry* find(const ModelElement::Impl& e) {
        auto it = modifiedIndex.find(&e);
        return it == modifiedIndex.end() ? nullptr : &modified[it->second];
    }
    /// The entry of `e`, made with a new storage and change record if it has none.
    Entry& entryFor(ModelElement::Impl& e);
    /// Empty again, keeping the room its containers have.
    void clear() noexcept {
        created.clear();
        createdSet.clear();
        destroyed.clear();
        modified.clear();
        modifiedIndex.clear();
    }
};

Model::Impl::Impl(bool frozen) : m_freezer(frozen) {
    m_spareRecords.reserve(kSpareRecords);
    std::string id = boost::uuids::to_string(generateNewUuid());
    m_identity.assign(id.begin(), id.end());
    std::lock_guard lock(tableMutex());
    modelTable()[m_identity] = this;
}

Model::Impl::~Impl() {
    markDeleting();
    {
        std::lock_guard lock(tableMutex());
        modelTable().erase(m_identity);
    }
    // Elements that outlive the model lose their model.
    for (ModelElement::Impl* e : m_allElements) e->m_model = nullptr;
    m_allElements.clear();
    m_frames.clear();
    m_undo.clear();
    m_elements.clear();
}

ModelElement Model::Impl::findElement(const boost::uuids::uuid& uuid, FindElementBehavior behavior) const {
    auto it = m_elements.find(uuid);
    if (it == m_elements.end()) return ModelElement();
    if (behavior == FindElementBehavior::ValidOnly && !it->second) return ModelElement();
    return it->second;
}

std::vector<ModelElement> Model::Impl::elements() const {
    std::vector<ModelElement> out;
    out.reserve(m_elements.size());
    for (const auto& [uuid, e] : m_elements) out.push_back(e);
    return out;
}

void Model::Impl::addListener(ModelListener* l) { m_listeners.push_back(l); }
void Model::Impl::removeListener(ModelListener* l) {
    m_listeners.erase(std::remove(m_listeners.begin(), m_listeners.end(), l), m_listeners.end());
}

// ---------------------------------------------------------------------------
// Transactions.

Transaction Model::Impl::beginTransaction(bool) {
    if (m_restoring) return Transaction(this, kInertDepth, 0);
    // A frame reuses a record that an earlier one left, so that a nested
    // transaction (every setter opens one) allocates nothing once warm.
    std::unique_ptr<Record> record;
    if (!m_spareRecords.empty()) {
        record = std::move(m_spareRecords.back());
        m_spareRecords.pop_back();
    } else {
        record = std::make_unique<Record>();
    }
    m_frames.push_back(std::move(record));
    m_frames.back()->serial = ++m_lastSerial;
    return Transaction(this, m_frames.size() - 1, m_lastSerial);
}

void Model::Impl::recycle(std::unique_ptr<Record> record) noexcept {
    record->clear();
    // Kept for the frames of the same outermost transaction only: between
    // transactions a model holds no more than its elements and its history.
    if (m_frames.empty()) {
        m_spareRecords.clear();
        return;
    }
    // The room was made with the model, so keeping one cannot fail.
    if (m_spareRecords.size() < m_spareRecords.capacity()) m_spareRecords.push_back(std::move(record));
}

bool Model::Impl::frameIsOpen(std::size_t depth, std::uint64_t serial) const noexcept {
    return depth < m_frames.size() && m_frames[depth]->serial == serial;
}

Transaction::Transaction(Transaction&& o) noexcept
    : m_model(std::move(o.m_model)), m_depth(o.m_depth), m_serial(o.m_serial), m_done(o.m_done) {}

Transaction::~Transaction() {
    if (!isOpen() || m_depth == kInertDepth) return;
    // A destructor cannot pass a failed restore on; the rollback still restores
    // everything else.
    try {
        m_model->rollbackFrame(m_depth);
    } catch (...) {
    }
}

bool Transaction::isOpen() const noexcept {
    if (!m_model || m_done) return false;
    return m_depth == kInertDepth || m_model->frameIsOpen(m_depth, m_serial);
}

void Transaction::commit(const boost::optional<Value>&) {
    if (!isOpen()) detail::raise("TransactionNotOpen");
    if (m_depth != kInertDepth) m_model->commitFrame(m_depth);
    m_done = true;
}

void Model::Impl::commitFrame(std::size_t depth) {
    // Inner transactions still open when an outer one commits are committed with it.
    while (m_frames.size() > depth + 1) commitFrame(m_frames.size() - 1);
    // Whatever can fail happens while the frame is still open, so that a failed
    // commit leaves it to be rolled back with nothing lost.
    Record& record = *m_frames.back();
    if (m_frames.size() > 1) {
        // An inner commit merges into the outer transaction. The outer frame
        // captured every old value the inner one did, or it removes the element
        // on rollback anyway, so only the element lists move: room is made
        // first, then the moves cannot fail.
        Record& outer = *m_frames[m_frames.size() - 2];
        makeRoom(outer.created, record.created.size());
        makeRoom(outer.destroyed, record.destroyed.size());
        makeRoom(outer.createdSet, record.createdSet.size());
        outer.createdSet.merge(record.createdSet);
        for (auto& e : record.created) outer.created.push_back(std::move(e));
        for (auto& e : record.destroyed) outer.destroyed.push_back(std::move(e));
        std::unique_ptr<Record> done = std::move(m_frames.back());
        m_frames.pop_back();
        recycle(std::move(done));
        return;
    }
    for (auto& entry : record.modified)
        if (entry.storage && entry.element.getImpl()) entry.storage->revertUnchanged(entry.element.getImpl());
    if (m_keepsHistory) {
        makeRoom(m_undo, 1);
        m_undo.push_back(std::move(m_frames.back()));
        m_frames.pop_back();
        m_spareRecords.clear();
    } else {
        std::unique_ptr<Record> done = std::move(m_frames.back());
        m_frames.pop_back();
        recycle(std::move(done));
    }
    notifyListeners([&](ModelListener& l) { l.committed(); });
}

void Model::Impl::rollbackFrame(std::size_t depth) {
    // Every frame is reverted even when a restore in one of them fails; the first
    // failure is reported after the rest.
    std::exception_ptr failure;
    while (m_frames.size() > depth) {
        std::unique_ptr<Record> record = std::move(m_frames.back());
        m_frames.pop_back();
        try {
            revert(*record);
        } catch (...) {
            if (!failure) failure = std::current_exception();
        }
        recycle(std::move(record));
    }
    notifyListeners([&](ModelListener& l) { l.rolledBack(); });
    if (failure) std::rethrow_exception(failure);
}

bool Model::Impl::undo() {
    if (!m_frames.empty()) detail::raise("TransactionOpen");
    if (m_freezer.isFrozen()) detail::raise("ModelFrozen");
    if (m_undo.empty()) return false;
    std::unique_ptr<Record> record = std::move(m_undo.back());
    m_undo.pop_back();
    revert(*record);
    notifyListeners([&](ModelListener& l) { l.rolledBack(); });
    return true;
}

void Model::Impl::revert(Record& record) {
    // Restoring must not record anything itself, and must finish even when one
    // element's restore fails: the first failure is reported after the rest.
    struct Restoring {
        bool& flag;
        bool old;
        explicit Restoring(bool& f) : flag(f), old(f) { flag = true; }
        ~Restoring() { flag = old; }
    } guard(m_restoring);
    std::exception_ptr failure;
    for (auto it = record.destroyed.rbegin(); it != record.destroyed.rend(); ++it) {
        ModelElement::Impl* e = it->getImpl();
        e->setValid(true);
        try {
            m_elements[e->getUuid()] = *it;
        } catch (...) {
            if (!failure) failure = std::current_exception();
        }
    }
    for (auto it = record.modified.rbegin(); it != record.modified.rend(); ++it) {
        if (!it->storage) continue;
        try {
            it->element.getImpl()->copyStateFromStorage(it->storage.get());
        } catch (...) {
            if (!failure) failure = std::current_exception();
        }
    }
    for (auto it = record.created.rbegin(); it != record.created.rend(); ++it) {
        ModelElement::Impl* e = it->getImpl();
        auto found = m_elements.find(e->getUuid());
        if (found != m_elements.end() && found->second.getImpl() == e) m_elements.erase(found);
        e->invalidate();
    }
    if (failure) std::rethrow_exception(failure);
}

void Model::Impl::checkChangeable() const {
    if (m_freezer.isFrozen()) detail::raise("ModelFrozen");
    if (m_frames.empty()) detail::raise("NoTransaction");
}

void Model::Impl::elementCreated(ModelElement::Impl& e) {
    checkChangeable();
    auto it = m_elements.find(e.getUuid());
    if (it != m_elements.end() && it->second.getImpl() != &e && it->second)
        detail::raise("DuplicateElement", {e.identifier()});
    // Recorded before the model holds it, and the record undone when the model
    // cannot take it: a failure leaves both as they were.
    Record& top = *m_frames.back();
    top.created.push_back(e.self());
    try {
        top.createdSet.insert(&e);
        try {
            if (it != m_elements.end())
                it->second = e.self();  // displaces an element no longer valid
            else
                m_elements.emplace(e.getUuid(), e.self());
        } catch (...) {
            top.createdSet.erase(&e);
            throw;
        }
    } catch (...) {
        top.created.pop_back();
        throw;
    }
    notifyListeners([&](ModelListener& l) { l.created(e); });
}

std::size_t Model::Impl::firstRecordingFrame(const ModelElement::Impl& e) const {
    // Nothing is captured in the frame that created the element, nor in the frames
    // around it: rolling any of those back removes the element anyway. The frames
    // nested inside it capture as for any element, so that their rollback restores
    // only what they changed.
    std::size_t first = 0;
    for (std::size_t i = m_frames.size(); i-- > 0;) {
        if (m_frames[i]->createdSet.count(&e) != 0) {
            first = i + 1;
            break;
        }
    }
    // An element not announced to the model (still being built, or already
    // destroyed) has nothing a rollback could restore it into.
    auto announced = m_elements.find(e.getUuid());
    if (announced == m_elements.end() || announced->second.getImpl() != &e) first = m_frames.size();
    return first;
}

Model::Impl::Record::Entry& Model::Impl::Record::entryFor(ModelElement::Impl& e) {
    if (Entry* entry = find(e)) return *entry;
    Entry fresh{e.self(), std::unique_ptr<ModelElement::Impl::Storage>(e.createStorage()),
                std::unique_ptr<ModelElement::Impl::Changes>(e.createChanges())};
    modified.push_back(std::move(fresh));
    try {
        modifiedIndex.emplace(&e, modified.size() - 1);
    } catch (...) {
        modified.pop_back();
        throw;
    }
    return modified.back();
}

void Model::Impl::elementModifying(ModelElement::Impl& e, std::uint64_t index) {
    if (m_restoring) return;
    checkChangeable();
    // Capture in every frame that records the element and has not yet seen this
    // index: the value has not changed since that frame began.
    for (std::size_t i = firstRecordingFrame(e); i < m_frames.size(); ++i) {
        Record::Entry* entry = &m_frames[i]->entryFor(e);
        if (entry->storage && !entry->storage->isChanged(index)) {
            e.copyValue(entry->storage.get(), index);
            entry->storage->setChanged(index);
        }
        if (entry->changes) entry->changes->setChanged(index);
    }
    notifyListeners([&](ModelListener& l) { l.modifying(e, index); });
}

void Model::Impl::elementContainerChanging(ModelElement::Impl& e) {
    // A container changes only inside a change of a collection, which announced
    // itself (and was refused if the model may not change); outside one there is
    // nothing to record the old container in.
    if (m_restoring || m_frames.empty()) return;
    for (std::size_t i = firstRecordingFrame(e); i < m_frames.size(); ++i) {
        Record::Entry& entry = m_frames[i]->entryFor(e);
        if (entry.storage && !entry.storage->hasOldContainer())
            entry.storage->setOldContainer(ModelElement(e.getContainer()),
                                           meta::Property(e.getContainingProperty()));
    }
}

void Model::Impl::elementDestroyed(ModelElement::Impl& e) {
    checkChangeable();
    auto it = m_elements.find(e.getUuid());
    if (it == m_elements.end() || it->second.getImpl() != &e) return;
    // Recorded before the model lets it go, so that a rollback gives it back.
    m_frames.back()->destroyed.push_back(it->second);
    m_elements.erase(it);
    notifyListeners([&](ModelListener& l) { l.destroyed(e); });
}

ModelElement::Impl::Storage* Model::Impl::currentStorage(const ModelElement::Impl& e) const {
    if (m_frames.empty()) return nullptr;
    Record::Entry* entry = m_frames.back()->find(e);
    return entry ? entry->storage.get() : nullptr;
}

ModelElement::Impl::Storage* Model::Impl::lastCommittedStorage(const ModelElement::Impl& e) const {
    if (m_undo.empty()) return nullptr;
    Record::Entry* entry = m_undo.back()->find(e);
    return entry ? entry->storage.get() : nullptr;
}

void Model::Impl::forgetHistory() noexcept { m_undo.clear(); }

// ---------------------------------------------------------------------------
// Freezer.

Model::Thawer Model::Freezer::thaw() { return Thawer(this); }

}  // namespace rz::zero
