// A listener that records what a model tells it, for tests that check change
// notification: the elements announced, every modification with the number of
// transactions open at the time, commits and rollbacks; and a model it watches.
#pragma once

#include "rz/Model.hpp"
#include "rz/meta/Meta.hpp"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vdtest {

struct ChangeLog : rz::zero::ModelListener {
    using Element = rz::zero::ModelElement;

    struct Modification {
        const Element::Impl* element;
        std::uint64_t index;
        std::size_t depth;  // transactions open when it was announced
    };
    std::vector<const Element::Impl*> made;
    std::vector<Modification> modifications;
    int commits = 0;
    int rollbacks = 0;

    void created(Element::Impl& e) override { made.push_back(&e); }
    void modifying(Element::Impl& e, std::uint64_t index) override {
        modifications.push_back({&e, index, e.getModelImpl()->transactionDepth()});
    }
    void committed() override { ++commits; }
    void rolledBack() override { ++rollbacks; }
    void clear() {
        made.clear();
        modifications.clear();
        commits = rollbacks = 0;
    }

    /// The indices announced, in order.
    std::vector<std::uint64_t> indices() const {
        std::vector<std::uint64_t> out;
        for (const Modification& m : modifications) out.push_back(m.index);
        return out;
    }
    /// The announcements of `e` for `p`, each with the depth of transactions open.
    std::vector<std::size_t> depthsOf(const Element& e, const rz::zero::meta::Property& p) const {
        std::vector<std::size_t> out;
        for (const Modification& m : modifications)
            if (m.element == e.getImpl() && m.index == p.getImpl()->getIndex()) out.push_back(m.depth);
        return out;
    }
    /// How often `e` announced a change of `p`.
    int modifyingOf(const Element& e, const rz::zero::meta::Property& p) const {
        return static_cast<int>(depthsOf(e, p).size());
    }
};

/// A new model that a change log watches for the life of the object.
struct WatchedModel {
    rz::zero::Model model = rz::zero::Model::create();
    ChangeLog log;
    WatchedModel() { model.getImpl()->addListener(&log); }
    ~WatchedModel() { model.getImpl()->removeListener(&log); }
    WatchedModel(const WatchedModel&) = delete;
    WatchedModel& operator=(const WatchedModel&) = delete;
};

}  // namespace vdtest
