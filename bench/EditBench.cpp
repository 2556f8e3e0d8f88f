// The edit path at the cost of the edit, each figure beside its baseline in the
// same run: a typed setter inside an open transaction (repeated sets of one
// element, one set on each of 1,000 elements) and with a transaction of its own,
// beside a plain field write with an append of (index, old value) to an undo
// log; composite adds, composite moves (beside the same moves between two
// vectors of handles) and UUID-sequence pushes inside one transaction at
// growing sizes (time per operation). Memory is measured apart,
// in MemoryBench.cpp, whose counting allocator would weigh on every timing here.
#include "commands/Commands.hpp"
#include "rz/Model.hpp"
#include "schema/MetaPackageQorvCommands.hpp"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

namespace {

namespace vc = qorv::vd::command;
using rz::zero::ElementImpl;
using rz::zero::Model;
using rz::zero::Transaction;

void schema() { MetaPackageQorvCommands::getInstance(); }

// --- baseline: a field write with an undo-log append --------------------------

struct Field {
    std::uint64_t numGroups = 0;
};
struct UndoEntry {
    std::uint32_t index;
    std::uint64_t old;
};

void BM_Baseline_FieldWriteWithUndoLog(benchmark::State& state) {
    const auto n = static_cast<std::size_t>(state.range(0));
    std::vector<Field> fields(n);
    std::vector<UndoEntry> log;
    log.reserve(1 << 16);
    std::uint64_t v = 0;
    std::size_t i = 0;
    for (auto _ : state) {
        Field& f = fields[i];
        if (++i == n) i = 0;
        if (log.size() == log.capacity()) log.clear();
        log.push_back({5, f.numGroups});
        f.numGroups = ++v;
        benchmark::DoNotOptimize(f);
    }
}
BENCHMARK(BM_Baseline_FieldWriteWithUndoLog)->Arg(1)->Arg(1000);

// --- typed setter inside an open transaction ------------------------------------

/// n new elements of `model`, with no history behind them.
std::vector<vc::AutoGroup> freshGroups(Model& model, std::size_t n) {
    std::vector<vc::AutoGroup> groups;
    for (std::size_t k = 0; k < n; ++k)
        groups.push_back(vc::AutoGroup::create(model, ElementImpl::generateNewUuid()));
    model->forgetHistory();
    return groups;
}

void BM_SetterInOpenTransaction(benchmark::State& state) {
    schema();
    const auto n = static_cast<std::size_t>(state.range(0));
    Model model = Model::create();
    const std::vector<vc::AutoGroup> groups = freshGroups(model, n);
    {
        Transaction t = model->beginTransaction(false);
        std::uint64_t v = 0;
        std::size_t i = 0;
        for (auto _ : state) {
            groups[i]->setNumGroups(++v);
            if (++i == n) i = 0;
        }
    }  // rolled back, outside the timing
}
BENCHMARK(BM_SetterInOpenTransaction)->Arg(1)->Arg(1000);

// --- one set on each of n elements, first touched in a transaction -------------

/// Baseline: n field writes, each appending (index, old value) to an undo log
/// made afresh for the round.
void BM_Baseline_FirstTouchWithFreshLog(benchmark::State& state) {
    const auto n = static_cast<std::size_t>(state.range(0));
    std::vector<Field> fields(n);
    std::uint64_t v = 0;
    for (auto _ : state) {
        std::vector<UndoEntry> log;
        ++v;
        for (Field& f : fields) {
            log.push_back({5, f.numGroups});
            f.numGroups = v;
        }
        benchmark::DoNotOptimize(log.data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_Baseline_FirstTouchWithFreshLog)->Arg(1000);

/// A transaction that sets each of n elements once, its commit included; the
/// history it leaves is dropped outside the timing.
void BM_SetterFirstTouchWithCommit(benchmark::State& state) {
    schema();
    const auto n = static_cast<std::size_t>(state.range(0));
    Model model = Model::create();
    const std::vector<vc::AutoGroup> groups = freshGroups(model, n);
    std::uint64_t v = 0;
    for (auto _ : state) {
        Transaction t = model->beginTransaction(false);
        ++v;
        for (const vc::AutoGroup& g : groups) g->setNumGroups(v);
        t.commit();
        state.PauseTiming();
        model->forgetHistory();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_SetterFirstTouchWithCommit)->Arg(1000);

// --- typed setter with a transaction of its own ---------------------------------

void BM_SetterOwnTransaction(benchmark::State& state) {
    schema();
    Model model = Model::create();
    vc::AutoGroup g = vc::AutoGroup::create(model, ElementImpl::generateNewUuid());
    std::uint64_t v = 0;
    std::size_t kept = 0;
    for (auto _ : state) {
        g->setNumGroups(++v);
        if (++kept == 1 << 14) {  // the history would grow without end
            state.PauseTiming();
            model->forgetHistory();
            kept = 0;
            state.ResumeTiming();
        }
    }
}
BENCHMARK(BM_SetterOwnTransaction);

// --- collections inside one transaction, per operation ------------------------

/// Baseline of the three: appending a counted handle to a vector.
void BM_Baseline_VectorPushOfHandles(benchmark::State& state) {
    schema();
    const auto n = static_cast<std::size_t>(state.range(0));
    Model model = Model::create();
    vc::AutoGroup g = vc::AutoGroup::create(model, ElementImpl::generateNewUuid());
    for (auto _ : state) {
        std::vector<diagram::editor::command::Command> v;
        for (std::size_t i = 0; i < n; ++i) v.push_back(g);
        benchmark::DoNotOptimize(v.data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_Baseline_VectorPushOfHandles)->Arg(1000)->Arg(10000)->Arg(100000);

/// Times adding every member to `target` inside one transaction; the commit
/// and the undo that puts everything back are not timed.
void addAllInOneTransaction(benchmark::State& state, Model& model, vc::CompositeCommand& target,
                            const std::vector<vc::AutoGroup>& members) {
    model->forgetHistory();
    for (auto _ : state) {
        Transaction t = model->beginTransaction(false);
        auto& list = target->getCommandsMutable();
        for (const vc::AutoGroup& m : members) list.add(m);
        state.PauseTiming();
        t.commit();
        model->undo();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_CompositeAddInOneTransaction(benchmark::State& state) {
    schema();
    const auto n = static_cast<std::size_t>(state.range(0));
    Model model = Model::create();
    vc::CompositeCommand composite = vc::CompositeCommand::create(model, ElementImpl::generateNewUuid());
    std::vector<vc::AutoGroup> members;
    for (std::size_t i = 0; i < n; ++i)
        members.push_back(vc::AutoGroup::create(model, ElementImpl::generateNewUuid()));
    addAllInOneTransaction(state, model, composite, members);
}
BENCHMARK(BM_CompositeAddInOneTransaction)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

/// n new members of `from`, made in one transaction: each of its own would
/// keep a copy of the list.
std::vector<vc::AutoGroup> filled(Model& model, vc::CompositeCommand& from, std::size_t n) {
    std::vector<vc::AutoGroup> members;
    Transaction fill = model->beginTransaction(false);
    for (std::size_t i = 0; i < n; ++i) {
        members.push_back(vc::AutoGroup::create(model, ElementImpl::generateNewUuid()));
        from->getCommandsMutable().add(members.back());
    }
    fill.commit();
    return members;
}

/// The orders in which members leave their list: every member front to back
/// (each leaves the first place) or back to front, the middle half front to
/// back (each leaves the same index), and the middle half in a random order.
enum class MoveOrder : std::int64_t { Forwards, Backwards, MiddleInOrder, MiddleRandom };

std::vector<vc::AutoGroup> inOrder(const std::vector<vc::AutoGroup>& members, MoveOrder order) {
    const std::size_t n = members.size();
    std::vector<vc::AutoGroup> moved;
    switch (order) {
        case MoveOrder::Forwards:
            moved = members;
            break;
        case MoveOrder::Backwards:
            moved.assign(members.rbegin(), members.rend());
            break;
        case MoveOrder::MiddleInOrder:
        case MoveOrder::MiddleRandom:
            moved.assign(members.begin() + static_cast<std::ptrdiff_t>(n / 4),
                         members.begin() + static_cast<std::ptrdiff_t>(n / 4 + n / 2));
            if (order == MoveOrder::MiddleRandom) std::shuffle(moved.begin(), moved.end(), std::mt19937(7));
            break;
    }
    return moved;
}

const std::vector<std::int64_t> kMoveSizes{1000, 10000, 100000};
const std::vector<std::int64_t> kMoveOrders{
    static_cast<std::int64_t>(MoveOrder::Forwards), static_cast<std::int64_t>(MoveOrder::Backwards),
    static_cast<std::int64_t>(MoveOrder::MiddleInOrder), static_cast<std::int64_t>(MoveOrder::MiddleRandom)};

/// Baseline of the composite moves: the same moves between two vectors of
/// counted handles, each member looked for from the front of one, erased from
/// it and pushed onto the other (in order, the erase from the front of the
/// vector and the push_back). Filling and freeing the vectors are not timed.
void BM_Baseline_VectorMoveOfHandles(benchmark::State& state) {
    schema();
    const auto n = static_cast<std::size_t>(state.range(0));
    const auto order = static_cast<MoveOrder>(state.range(1));
    Model model = Model::create();
    std::vector<vc::AutoGroup> members;
    for (std::size_t i = 0; i < n; ++i)
        members.push_back(vc::AutoGroup::create(model, ElementImpl::generateNewUuid()));
    const std::vector<vc::AutoGroup> moved = inOrder(members, order);
    using Command = diagram::editor::command::Command;
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<Command> from(members.begin(), members.end()), to;
        state.ResumeTiming();
        for (const vc::AutoGroup& m : moved) {
            const auto at = std::find_if(from.begin(), from.end(),
                                         [&](const Command& c) { return c.getImpl() == m.getImpl(); });
            to.push_back(*at);
            from.erase(at);
        }
        benchmark::DoNotOptimize(to.data());
        state.PauseTiming();
        from.clear();
        to.clear();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(moved.size()));
}
BENCHMARK(BM_Baseline_VectorMoveOfHandles)
    ->ArgsProduct({kMoveSizes, kMoveOrders})
    ->ArgNames({"n", "order"})
    ->Unit(benchmark::kMillisecond);

/// Every member leaves `from` for another composite, front to back; its
/// baseline is BM_Baseline_VectorMoveOfHandles with order 0.
void BM_CompositeMoveInOneTransaction(benchmark::State& state) {
    schema();
    const auto n = static_cast<std::size_t>(state.range(0));
    Model model = Model::create();
    vc::CompositeCommand from = vc::CompositeCommand::create(model, ElementImpl::generateNewUuid());
    vc::CompositeCommand to = vc::CompositeCommand::create(model, ElementImpl::generateNewUuid());
    const std::vector<vc::AutoGroup> members = filled(model, from, n);
    addAllInOneTransaction(state, model, to, members);
}
BENCHMARK(BM_CompositeMoveInOneTransaction)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond);

/// The other orders, beside the baseline of the same order.
void BM_CompositeMoveOrderInOneTransaction(benchmark::State& state) {
    schema();
    const auto n = static_cast<std::size_t>(state.range(0));
    const auto order = static_cast<MoveOrder>(state.range(1));
    Model model = Model::create();
    vc::CompositeCommand from = vc::CompositeCommand::create(model, ElementImpl::generateNewUuid());
    vc::CompositeCommand to = vc::CompositeCommand::create(model, ElementImpl::generateNewUuid());
    const std::vector<vc::AutoGroup> moved = inOrder(filled(model, from, n), order);
    addAllInOneTransaction(state, model, to, moved);
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(moved.size()));
}
BENCHMARK(BM_CompositeMoveOrderInOneTransaction)
    ->ArgsProduct({kMoveSizes,
                   {static_cast<std::int64_t>(MoveOrder::Backwards),
                    static_cast<std::int64_t>(MoveOrder::MiddleInOrder),
                    static_cast<std::int64_t>(MoveOrder::MiddleRandom)}})
    ->ArgNames({"n", "order"})
    ->Unit(benchmark::kMillisecond);

void BM_UuidSequencePushInOneTransaction(benchmark::State& state) {
    schema();
    const auto n = static_cast<std::size_t>(state.range(0));
    Model model = Model::create();
    vc::AutoGroup g = vc::AutoGroup::create(model, ElementImpl::generateNewUuid());
    model->forgetHistory();
    const boost::uuids::uuid u = ElementImpl::generateNewUuid();
    for (auto _ : state) {
        Transaction t = model->beginTransaction(false);
        auto& nodes = g->getNodesMutable();
        for (std::size_t i = 0; i < n; ++i) nodes.push_back(u);
        state.PauseTiming();
        t.commit();
        model->undo();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_UuidSequencePushInOneTransaction)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
