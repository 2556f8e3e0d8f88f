// Transactions of typed setter calls, committed and rolled back, beside the same
// number of plain field writes: the cost of announcing each change, saving the
// old value on the first announcement of each element and index, comparing at
// commit and restoring on rollback. Two shapes: n writes to one element (one
// storage, one saved value per property) and one write to each of n elements
// (n storages).
#include "commands/Commands.hpp"
#include "rz/Model.hpp"
#include "schema/MetaPackageQorvCommands.hpp"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace {

namespace vc = qorv::vd::command;
using rz::zero::Model;
using rz::zero::Transaction;

struct Plain {
    std::uint64_t numGroups = 0;
};

void sizes(benchmark::internal::Benchmark* b) { b->RangeMultiplier(16)->Range(1, 4096); }

// --- the baseline ---------------------------------------------------------

void BM_PlainFieldWrites(benchmark::State& state) {
    const auto n = static_cast<std::size_t>(state.range(0));
    std::vector<Plain> plain(n);
    std::uint64_t v = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(plain.data());
        for (std::size_t i = 0; i < n; ++i) plain[i % plain.size()].numGroups = ++v;
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_PlainFieldWrites)->Apply(sizes);

// --- n setter calls in one transaction ------------------------------------

/// The elements written, `count` of them, in a model without history.
struct Elements {
    Model model = Model::create();
    std::vector<vc::AutoGroup> groups;
    explicit Elements(std::size_t count) {
        MetaPackageQorvCommands::getInstance();
        for (std::size_t i = 0; i < count; ++i)
            groups.push_back(vc::AutoGroup::create(model, rz::zero::ElementImpl::generateNewUuid()));
        model.getImpl()->forgetHistory();
    }
};

/// One transaction of `n` setter calls spread over the elements in turn, then
/// committed (and its record dropped, as a model that keeps no history would)
/// or rolled back.
void setters(benchmark::State& state, std::size_t elementCount, bool commit) {
    const auto n = static_cast<std::size_t>(state.range(0));
    Elements f(elementCount);
    std::uint64_t v = 0;
    for (auto _ : state) {
        Transaction t = f.model.getImpl()->beginTransaction(false);
        for (std::size_t i = 0; i < n; ++i) f.groups[i % f.groups.size()]->setNumGroups(++v);
        if (commit) {
            t.commit();
            f.model.getImpl()->forgetHistory();
        }
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_CommittedSettersOnOneElement(benchmark::State& state) { setters(state, 1, true); }
BENCHMARK(BM_CommittedSettersOnOneElement)->Apply(sizes);

void BM_RolledBackSettersOnOneElement(benchmark::State& state) { setters(state, 1, false); }
BENCHMARK(BM_RolledBackSettersOnOneElement)->Apply(sizes);

void BM_CommittedSettersOnNElements(benchmark::State& state) {
    setters(state, static_cast<std::size_t>(state.range(0)), true);
}
BENCHMARK(BM_CommittedSettersOnNElements)->Apply(sizes);

void BM_RolledBackSettersOnNElements(benchmark::State& state) {
    setters(state, static_cast<std::size_t>(state.range(0)), false);
}
BENCHMARK(BM_RolledBackSettersOnNElements)->Apply(sizes);

}  // namespace

BENCHMARK_MAIN();
