// Element sequences beside their baselines (the same operation on a
// std::vector of the same handles), for 1,000, 10,000 and 100,000 entries, and
// the measurements that choose the Bloom filter threshold. The benchmarks of
// whole runs report the time per element ("per_elem"). Run with repetitions
// (--benchmark_repetitions=5) for the median and the fastest repetition.
#include "TestPackage.hpp"

#include "rz/Model.hpp"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <vector>

using namespace seqtest;
namespace sequences = rz::zero::sequences;

namespace {

using Seq = ElementSequence<Node>;

/// One model with enough nodes for the largest run, made once.
struct Pool {
    // Declared first so that it exists before the handles below it and is destroyed after them.
    // The other members start as empty handles, and the constructor fills them.
    Model model = Model::create();
    Owner owner;
    std::vector<Node> nodes;
    Node stranger;  // in the model, never in a sequence

    Pool() {
        // One transaction covers all 100,002 creations. The history is dropped only after the
        // commit, so the undo records of the set-up don't stay behind the benchmarks that follow.
        rz::zero::Transaction t = model.getImpl()->beginTransaction();
        owner = Owner::create(model);
        // Reserves exactly what the loop pushes, so no handle is copied again by a growing vector.
        nodes.reserve(100000);
        for (int i = 0; i < 100000; ++i) nodes.push_back(Node::create(model));
        stranger = Node::create(model);
        t.commit();
        model.getImpl()->forgetHistory();
    }
    // Built on the first call and never deleted, so its model and nodes stay valid until the
    // process ends, whatever order other statics are destroyed in.
    static Pool& get() {
        static Pool* pool = new Pool();
        return *pool;
    }
};

void perElement(benchmark::State& state, std::int64_t n) {
    // The library multiplies n by the iteration count, divides by the measured time and inverts
    // the result, which gives seconds per element. With n = 1000, 500 iterations and 0.01 s in
    // all, the rate is 50,000,000 per second and the counter shows 20 ns. Paused time is not
    // counted.
    state.counters["per_elem"] = benchmark::Counter(
        static_cast<double>(n), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

/// A detached sequence of the `items` property holding the first n nodes.
std::unique_ptr<Seq> filled(std::int64_t n, bool unique) {
    // Requires n to be at most 100,000, the pool's size. The nodes are distinct, so with `unique`
    // set the membership tests find no duplicate and the sequence still ends with n entries, entry
    // i being pool node i.
    Pool& pool = Pool::get();
    auto s = std::make_unique<Seq>(nullptr, TestPackage::get().items.getImpl(), unique);
    for (std::int64_t i = 0; i < n; ++i) s->add(pool.nodes[static_cast<std::size_t>(i)]);
    return s;
}

// Copies the first n handles in the same order as filled(), so both sides of a comparison hold the
// same entries. Here too n must not exceed the pool's size.
std::vector<Node> filledVector(std::int64_t n) {
    const std::vector<Node>& nodes = Pool::get().nodes;
    return std::vector<Node>(nodes.begin(), nodes.begin() + n);
}

/// Restores the default threshold when a benchmark that changed it ends.
struct Threshold {
    // The setting outlives the benchmark unless it is put back. The destructor restores the
    // default and not the previous value, so these objects must not be nested.
    explicit Threshold(std::size_t n) { sequences::setBloomFilterThreshold(n); }
    ~Threshold() { sequences::setBloomFilterThreshold(sequences::kDefaultBloomFilterThreshold); }
};

// ---------------------------------------------------------------------------
// Appending n distinct elements.

void BM_Append_Vector(benchmark::State& state) {
    // Fetching the pool before the loop keeps its construction out of the timing, which begins
    // with the loop.
    const std::vector<Node>& nodes = Pool::get().nodes;
    const auto n = state.range(0);
    for (auto _ : state) {
        // No reserve, so the cost of reallocating while growing is part of the baseline, as is
        // freeing the vector at the end of each pass.
        std::vector<Node> v;
        for (std::int64_t i = 0; i < n; ++i) v.push_back(nodes[static_cast<std::size_t>(i)]);
        benchmark::DoNotOptimize(v.data());
    }
    perElement(state, n);
}

void BM_Append_NonUnique(benchmark::State& state) {
    const auto n = state.range(0);
    // The temporary sequence dies at the end of the statement, so each pass times allocation, n
    // adds and destruction together.
    for (auto _ : state) benchmark::DoNotOptimize(filled(n, false));
    perElement(state, n);
}

void BM_Append_Unique(benchmark::State& state) {
    const auto n = state.range(0);
    for (auto _ : state) benchmark::DoNotOptimize(filled(n, true));
    perElement(state, n);
}

/// The same in a sequence owned by an element of a model, inside one
/// transaction: every add also runs its change bracket.
void BM_Append_UniqueOwned(benchmark::State& state) {
    Pool& pool = Pool::get();
    const auto n = state.range(0);
    for (auto _ : state) {
        // The sequence is declared before the transaction, so the transaction object is destroyed
        // first and never outlives the sequence whose changes it covers.
        Seq s(pool.owner.getImpl(), TestPackage::get().items.getImpl(), true);
        rz::zero::Transaction t = pool.model.getImpl()->beginTransaction();
        for (std::int64_t i = 0; i < n; ++i) s.add(pool.nodes[static_cast<std::size_t>(i)]);
        t.commit();
        // The commit is timed but the clean-up is not. Without it the undo records of every pass
        // would pile up, for 100,000 adds at a time in the largest run.
        state.PauseTiming();
        pool.model.getImpl()->forgetHistory();
        state.ResumeTiming();
    }
    perElement(state, n);
}

// ---------------------------------------------------------------------------
// Inserting n distinct elements, each at the end: a unique sequence first asks
// its filter, which answers "absent" for a new element without the scan.

void BM_Insert_Vector(benchmark::State& state) {
    const std::vector<Node>& nodes = Pool::get().nodes;
    const auto n = state.range(0);
    for (auto _ : state) {
        std::vector<Node> v;
        // end() is asked for again on each pass because an insertion invalidates the earlier end
        // iterator.
        for (std::int64_t i = 0; i < n; ++i) v.insert(v.end(), nodes[static_cast<std::size_t>(i)]);
        benchmark::DoNotOptimize(v.data());
    }
    perElement(state, n);
}

void BM_Insert_Unique(benchmark::State& state) {
    const std::vector<Node>& nodes = Pool::get().nodes;
    const auto n = state.range(0);
    for (auto _ : state) {
        Seq s(nullptr, TestPackage::get().items.getImpl(), true);
        for (std::int64_t i = 0; i < n; ++i) s.insert(s.end(), nodes[static_cast<std::size_t>(i)]);
        benchmark::DoNotOptimize(s.m_values.data());
    }
    perElement(state, n);
}

// ---------------------------------------------------------------------------
// Membership.

void BM_ContainsAbsent_Vector(benchmark::State& state) {
    const std::vector<Node> v = filledVector(state.range(0));
    // The stranger is in no sequence or vector, so the search below compares all n entries before
    // it gives up, which is its worst case.
    const Node& absent = Pool::get().stranger;
    for (auto _ : state) {
        // Compares the implementation pointers, so this is a test of identity that runs no
        // comparison of element contents.
        bool found = std::find_if(v.begin(), v.end(),
                                  [&](const Node& e) { return e.getImpl() == absent.getImpl(); }) != v.end();
        benchmark::DoNotOptimize(found);
    }
}

void BM_ContainsAbsent_Unique(benchmark::State& state) {
    auto s = filled(state.range(0), true);
    const Node& absent = Pool::get().stranger;
    for (auto _ : state) benchmark::DoNotOptimize(s->contains(absent));
}

void BM_ContainsPresent_Vector(benchmark::State& state) {
    const auto n = state.range(0);
    const std::vector<Node> v = filledVector(n);
    std::size_t k = 0;
    for (auto _ : state) {
        const Node& present = v[k];
        // 7919 shares no factor with 1000, 10000 or 100000, so every index comes up once before
        // any repeats. For n = 1000 the order is 0, 919, 838, 757 and so on. Over a full cycle the
        // linear search makes (n + 1) / 2 comparisons on average, here 500.5.
        k = (k + 7919) % static_cast<std::size_t>(n);
        bool found = std::find_if(v.begin(), v.end(),
                                  [&](const Node& e) { return e.getImpl() == present.getImpl(); }) != v.end();
        benchmark::DoNotOptimize(found);
    }
}

void BM_ContainsPresent_Unique(benchmark::State& state) {
    const auto n = state.range(0);
    // A Bloom filter can rule an element out but never prove that it is present, so lookups of
    // members are measured apart from lookups of the stranger.
    auto s = filled(n, true);
    std::size_t k = 0;
    for (auto _ : state) {
        // Pool node k is also entry k of the sequence, because filled() adds the nodes in pool
        // order. The same stride as in the vector benchmark therefore asks for the same positions.
        const Node& present = Pool::get().nodes[k];
        k = (k + 7919) % static_cast<std::size_t>(n);
        benchmark::DoNotOptimize(s->contains(present));
    }
}

// ---------------------------------------------------------------------------
// Removing every element, from the front and from the back.

void BM_RemoveFront_Vector(benchmark::State& state) {
    const auto n = state.range(0);
    for (auto _ : state) {
        // The loop below leaves the container empty, so each pass needs a new one, filled while
        // the clock is stopped.
        state.PauseTiming();
        std::vector<Node> v = filledVector(n);
        state.ResumeTiming();
        while (!v.empty()) v.erase(v.begin());
    }
    // Each erase at the front shifts all the entries behind it. For n = 1000 that is 999 + 998 +
    // ... + 0 = 499,500 moves, so the time per element grows with n instead of staying level.
    perElement(state, n);
}

void BM_RemoveFront_Unique(benchmark::State& state) {
    const auto n = state.range(0);
    for (auto _ : state) {
        state.PauseTiming();
        auto s = filled(n, true);
        state.ResumeTiming();
        while (!s->empty()) s->erase(s->begin());
    }
    perElement(state, n);
}

void BM_RemoveBack_Vector(benchmark::State& state) {
    const auto n = state.range(0);
    for (auto _ : state) {
        state.PauseTiming();
        // Taking the last entry shifts nothing, so against the front removal this run shows what
        // the erase itself costs.
        std::vector<Node> v = filledVector(n);
        state.ResumeTiming();
        while (!v.empty()) v.erase(v.end() - 1);
    }
    perElement(state, n);
}

void BM_RemoveBack_Unique(benchmark::State& state) {
    const auto n = state.range(0);
    for (auto _ : state) {
        state.PauseTiming();
        auto s = filled(n, true);
        state.ResumeTiming();
        while (!s->empty()) s->erase(s->end() - 1);
    }
    perElement(state, n);
}

// ---------------------------------------------------------------------------
// Iterating.

void BM_Iterate_Vector(benchmark::State& state) {
    const auto n = state.range(0);
    std::vector<Node> v = filledVector(n);
    for (auto _ : state)
        for (auto it = v.begin(); it != v.end(); ++it) benchmark::DoNotOptimize(it->getImpl());
    perElement(state, n);
}

void BM_Iterate_Unique(benchmark::State& state) {
    const auto n = state.range(0);
    // Filled once outside the loop, since iterating changes nothing and every pass can walk the
    // same sequence.
    auto s = filled(n, true);
    for (auto _ : state)
        for (auto it = s->begin(); it != s->end(); ++it) benchmark::DoNotOptimize((*it).getImpl());
    perElement(state, n);
}

// ---------------------------------------------------------------------------
// Choosing the threshold: small unique sequences with and without a filter.

constexpr std::size_t kAlways = 0;
// No sequence can reach this many entries, so the filter stays out of use at every size measured
// and membership falls back to the scan.
constexpr std::size_t kNever = std::numeric_limits<std::size_t>::max();

void BM_Threshold_ContainsAbsent(benchmark::State& state, std::size_t threshold) {
    // Must come before the sequence is filled, so that the setting holds while entries are added.
    // Being declared first, it is also undone last, after the sequence is gone.
    Threshold th(threshold);
    auto s = filled(state.range(0), true);
    const Node& absent = Pool::get().stranger;
    for (auto _ : state) benchmark::DoNotOptimize(s->contains(absent));
}

void BM_Threshold_ContainsPresent(benchmark::State& state, std::size_t threshold) {
    Threshold th(threshold);
    const auto n = state.range(0);
    auto s = filled(n, true);
    std::size_t k = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(s->contains(Pool::get().nodes[k]));
        // A step of one is enough to visit all n entries equally often, so early and late
        // positions weigh the same in the average.
        k = (k + 1) % static_cast<std::size_t>(n);
    }
}

void BM_Threshold_Append(benchmark::State& state, std::size_t threshold) {
    Threshold th(threshold);
    const auto n = state.range(0);
    for (auto _ : state) benchmark::DoNotOptimize(filled(n, true));
    perElement(state, n);
}

/// The steady state of a unique sequence of n entries: one new element added
/// (its membership test, the append, the filter kept in step) and taken out again.
void BM_Threshold_AddRemove(benchmark::State& state, std::size_t threshold) {
    Threshold th(threshold);
    auto s = filled(state.range(0), true);
    const Node& absent = Pool::get().stranger;
    for (auto _ : state) {
        // The stranger must be absent here. It is appended last, so the erase takes out exactly
        // that element and each pass starts again with n entries. If the add were refused as a
        // duplicate, the erase would remove one of the original entries instead.
        s->add(absent);
        s->erase(s->end() - 1);
    }
}

/// The fastest repetition: on a shared machine other work only ever slows a run down.
double fastest(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

}  // namespace

// Expands to a chain of calls, so it is used after `->`. The "min" statistic appears only when a
// benchmark is run with repetitions.
#define VD_SIZES Arg(1000)->Arg(10000)->Arg(100000)->ComputeStatistics("min", fastest)
BENCHMARK(BM_Append_Vector)->VD_SIZES;
BENCHMARK(BM_Append_NonUnique)->VD_SIZES;
BENCHMARK(BM_Append_Unique)->VD_SIZES;
BENCHMARK(BM_Append_UniqueOwned)->VD_SIZES;
BENCHMARK(BM_Insert_Vector)->VD_SIZES;
BENCHMARK(BM_Insert_Unique)->VD_SIZES;
BENCHMARK(BM_ContainsAbsent_Vector)->VD_SIZES;
BENCHMARK(BM_ContainsAbsent_Unique)->VD_SIZES;
BENCHMARK(BM_ContainsPresent_Vector)->VD_SIZES;
BENCHMARK(BM_ContainsPresent_Unique)->VD_SIZES;
BENCHMARK(BM_RemoveFront_Vector)->VD_SIZES;
BENCHMARK(BM_RemoveFront_Unique)->VD_SIZES;
BENCHMARK(BM_RemoveBack_Vector)->VD_SIZES;
BENCHMARK(BM_RemoveBack_Unique)->VD_SIZES;
BENCHMARK(BM_Iterate_Vector)->VD_SIZES;
BENCHMARK(BM_Iterate_Unique)->VD_SIZES;

// The multiplier has to be set before Range, which uses it at once. This gives 4, 8, 16 and so on
// up to 512, eight sizes; the library's default multiplier of 8 would give only 4, 8, 64 and 512.
#define VD_SMALL RangeMultiplier(2)->Range(4, 512)->ComputeStatistics("min", fastest)
// The word after the function becomes part of the reported name, as in
// BM_Threshold_ContainsAbsent/scan/4, and the last argument is passed as `threshold`. Each scan
// line has a filter line with the same sizes, so the crossover can be read off the pair.
BENCHMARK_CAPTURE(BM_Threshold_ContainsAbsent, scan, kNever)->VD_SMALL;
BENCHMARK_CAPTURE(BM_Threshold_ContainsAbsent, filter, kAlways)->VD_SMALL;
BENCHMARK_CAPTURE(BM_Threshold_ContainsPresent, scan, kNever)->VD_SMALL;
BENCHMARK_CAPTURE(BM_Threshold_ContainsPresent, filter, kAlways)->VD_SMALL;
BENCHMARK_CAPTURE(BM_Threshold_Append, scan, kNever)->VD_SMALL;
BENCHMARK_CAPTURE(BM_Threshold_Append, filter, kAlways)->VD_SMALL;
// Adds 48, 96 and 192 between the powers of two, for a finer look at where the filter begins to
// pay.
#define VD_NEAR                                                                                         \
    Arg(16)->Arg(32)->Arg(48)->Arg(64)->Arg(96)->Arg(128)->Arg(192)->Arg(256)->ComputeStatistics("min", \
                                                                                                 fastest)
BENCHMARK_CAPTURE(BM_Threshold_AddRemove, scan, kNever)->VD_NEAR;
BENCHMARK_CAPTURE(BM_Threshold_AddRemove, filter, kAlways)->VD_NEAR;

// Expands to main, so it has to stand outside the unnamed namespace. It runs the benchmarks
// registered above.
BENCHMARK_MAIN();
