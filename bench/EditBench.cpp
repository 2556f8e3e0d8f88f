// The edit path at the cost of the edit, each figure beside its baseline in the
// same run: a typed setter inside an open transaction (repeated sets of one
// element, one set on each of 1,000 elements) and with a transaction of its own,
// beside a plain field write with an append of (index, old value) to an undo
// log; composite adds, composite moves and UUID-sequence pushes inside one
// transaction at growing sizes (time per operation); the history one committed
// setter change retains and the memory of one element, counted by the counting
// allocator of this program and reported as counters.
#include "commands/Commands.hpp"
#include "rz/Model.hpp"
#include "schema/MetaPackageQorvCommands.hpp"

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <vector>

// ---------------------------------------------------------------------------
// Counting allocator: live blocks and bytes (usable sizes) of operator new.

namespace {
std::atomic<long> g_blocks{0};
std::atomic<long> g_bytes{0};

void* counted(std::size_t size) {
    void* p = std::malloc(size ? size : 1);
    if (!p) throw std::bad_alloc();
    g_blocks.fetch_add(1, std::memory_order_relaxed);
    g_bytes.fetch_add(static_cast<long>(malloc_usable_size(p)), std::memory_order_relaxed);
    return p;
}
void uncounted(void* p) noexcept {
    if (!p) return;
    g_blocks.fetch_sub(1, std::memory_order_relaxed);
    g_bytes.fetch_sub(static_cast<long>(malloc_usable_size(p)), std::memory_order_relaxed);
    std::free(p);
}
}  // namespace

void* operator new(std::size_t size) { return counted(size); }
void* operator new[](std::size_t size) { return counted(size); }
void operator delete(void* p) noexcept { uncounted(p); }
void operator delete[](void* p) noexcept { uncounted(p); }
void operator delete(void* p, std::size_t) noexcept { uncounted(p); }
void operator delete[](void* p, std::size_t) noexcept { uncounted(p); }

namespace {

namespace vc = qorv::vd::command;
using rz::zero::ElementImpl;
using rz::zero::Model;
using rz::zero::Transaction;

struct Live {
    long blocks = g_blocks.load();
    long bytes = g_bytes.load();
};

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

void BM_SetterInOpenTransaction(benchmark::State& state) {
    schema();
    const auto n = static_cast<std::size_t>(state.range(0));
    Model model = Model::create();
    std::vector<vc::AutoGroup> groups;
    for (std::size_t k = 0; k < n; ++k)
        groups.push_back(vc::AutoGroup::create(model, ElementImpl::generateNewUuid()));
    model->forgetHistory();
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

/// Every member leaves `from` for another composite.
void BM_CompositeMoveInOneTransaction(benchmark::State& state) {
    schema();
    const auto n = static_cast<std::size_t>(state.range(0));
    Model model = Model::create();
    vc::CompositeCommand from = vc::CompositeCommand::create(model, ElementImpl::generateNewUuid());
    vc::CompositeCommand to = vc::CompositeCommand::create(model, ElementImpl::generateNewUuid());
    std::vector<vc::AutoGroup> members;
    {
        // One transaction: each of its own would keep a copy of the list.
        Transaction fill = model->beginTransaction(false);
        for (std::size_t i = 0; i < n; ++i) {
            members.push_back(vc::AutoGroup::create(model, ElementImpl::generateNewUuid()));
            from->getCommandsMutable().add(members.back());
        }
        fill.commit();
    }
    addAllInOneTransaction(state, model, to, members);
}
BENCHMARK(BM_CompositeMoveInOneTransaction)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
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

// --- memory: retained history and one element --------------------------------

void BM_CommittedScalarChangeHistory(benchmark::State& state) {
    schema();
    Model model = Model::create();
    vc::AutoGroup g = vc::AutoGroup::create(model, ElementImpl::generateNewUuid());
    std::uint64_t v = 0;
    // Warm: the model's own containers have their room.
    for (int i = 0; i < 4; ++i) g->setNumGroups(++v);
    model->forgetHistory();
    g->setNumGroups(++v);
    model->forgetHistory();
    long blocks = 0, bytes = 0;
    for (auto _ : state) {
        const Live before;
        g->setNumGroups(++v);
        const Live after;
        blocks = after.blocks - before.blocks;
        bytes = after.bytes - before.bytes;
        state.PauseTiming();
        model->forgetHistory();
        state.ResumeTiming();
    }
    state.counters["history_blocks"] = static_cast<double>(blocks);
    state.counters["history_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_CommittedScalarChangeHistory)->Iterations(100);

void BM_ElementWithOneUuidProperty(benchmark::State& state) {
    schema();
    Model model = Model::create();
    // Warm: the model's tables have room for the elements made below.
    std::vector<vc::CollapseGroup> made;
    made.reserve(256);
    for (int i = 0; i < 64; ++i)
        made.push_back(vc::CollapseGroup::create(model, ElementImpl::generateNewUuid()));
    model->forgetHistory();
    long blocks = 0, bytes = 0;
    for (auto _ : state) {
        const Live before;
        made.push_back(vc::CollapseGroup::create(model, ElementImpl::generateNewUuid()));
        model->forgetHistory();
        const Live after;
        blocks = after.blocks - before.blocks;
        bytes = after.bytes - before.bytes;
    }
    // Own fields: the base command's five and the UUID.
    struct Fields {
        diagram::editor::command::CommandSource source;
        std::u16string description, delta;
        bool mergeable;
        std::uint64_t timestamp;
        boost::uuids::uuid group;
    };
    state.counters["element_blocks"] = static_cast<double>(blocks);
    state.counters["element_bytes"] = static_cast<double>(bytes);
    state.counters["impl_sizeof"] = static_cast<double>(sizeof(vc::CollapseGroup::Impl));
    state.counters["fields_sizeof"] = static_cast<double>(sizeof(Fields));
    state.counters["target_bytes"] = static_cast<double>(2 * sizeof(Fields) + 16);
}
BENCHMARK(BM_ElementWithOneUuidProperty)->Iterations(128);

}  // namespace

BENCHMARK_MAIN();
