// Element sets beside their baseline, a std::unordered_set of the same handles
// (the same hash), for 1,000, 10,000, 100,000 and 400,000 members: insert,
// contains of members and of strangers, erase, and insert plus lookup per
// element for the scaling check. The elements are commands of the package whose
// UUIDs differ only in their last four bytes, so a hash that ignores any byte
// shows as collisions; the scaling check also runs over elements with random
// UUIDs ("Random"), which no hash can place near each other.
// Whole runs report the time per element ("per_elem");
// the ratios to the baselines, and of the largest run to the smallest, are
// printed at the end (of the medians with --benchmark_repetitions, which the
// figures want on a shared machine).
#include "TestPackage.hpp"

#include "collections/sets/ElementSets.hpp"
#include "commands/AutoGroup.hpp"
#include "rz/Model.hpp"

#include <benchmark/benchmark.h>

#include <boost/uuid/uuid.hpp>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <unordered_set>
#include <vector>

namespace {

using Element = qorv::vd::command::AutoGroup;
using Set = rz::zero::UnorderedElementSet<Element>;
using Std = std::unordered_set<Element>;

constexpr std::int64_t kLargest = 400000;
constexpr std::int64_t kStrangers = 4096;

/// A UUID fixed in its first twelve bytes, `n` big-endian in its last four.
boost::uuids::uuid uuidEndingIn(std::uint32_t n) {
    boost::uuids::uuid u{
        {0x6b, 0x1e, 0x02, 0x9c, 0x55, 0xa0, 0x4f, 0x3d, 0x91, 0x7e, 0xc4, 0x28, 0, 0, 0, 0}};
    for (int i = 0; i < 4; ++i) u.data[15 - i] = static_cast<std::uint8_t>(n >> (8 * i));
    return u;
}

/// Random UUIDs, the same on every run.
boost::uuids::uuid randomUuid(std::uint32_t) {
    static std::mt19937_64 bits(0x5eed);
    boost::uuids::uuid u;
    for (std::size_t i = 0; i < 16; i += 8) {
        const std::uint64_t w = bits();
        std::memcpy(u.data + i, &w, 8);
    }
    return u;
}

/// One model with the elements of the largest run and strangers that no set
/// holds, made once, as a user makes them: created in one transaction, which
/// the model keeps for undo. (Dropping that history here would free one record
/// beside every element, and every set built afterwards would have its entries
/// scattered through those holes over the whole pool, at 1,000 members as at
/// 400,000: the figures would measure the allocator's free lists.)
struct Pool {
    rz::zero::Model model = rz::zero::Model::create();
    std::vector<Element> elements;
    std::vector<Element> strangers;
    seqtest::Holder owner;

    explicit Pool(boost::uuids::uuid (*mint)(std::uint32_t)) {
        rz::zero::Transaction t = model.getImpl()->beginTransaction();
        elements.reserve(kLargest);
        for (std::int64_t i = 0; i < kLargest; ++i)
            elements.push_back(Element::create(model, mint(static_cast<std::uint32_t>(i))));
        for (std::int64_t i = 0; i < kStrangers; ++i)
            strangers.push_back(Element::create(model, mint(static_cast<std::uint32_t>(0x80000000u + i))));
        owner = seqtest::Holder::create(model);
        t.commit();
    }
    /// UUIDs that differ only in their last four bytes, in counting order.
    static Pool& get() {
        static Pool* pool = new Pool(uuidEndingIn);
        return *pool;
    }
    /// Random UUIDs.
    static Pool& random() {
        static Pool* pool = new Pool(randomUuid);
        return *pool;
    }
    const Element& at(std::int64_t i) const { return elements[static_cast<std::size_t>(i)]; }
};

const rz::zero::meta::Property& property() { return seqtest::TestPackage::get().unorderedPlain; }

void perElement(benchmark::State& state, std::int64_t n) {
    state.counters["per_elem"] = benchmark::Counter(
        static_cast<double>(n), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

/// A detached set holding the first n elements of `pool`.
std::unique_ptr<Set> filledSet(std::int64_t n, const Pool& pool = Pool::get()) {
    auto s = std::make_unique<Set>(nullptr, property().getImpl());
    for (std::int64_t i = 0; i < n; ++i) s->insert(pool.at(i));
    return s;
}

Std filledStd(std::int64_t n, const Pool& pool = Pool::get()) {
    Std s;
    for (std::int64_t i = 0; i < n; ++i) s.insert(pool.at(i));
    return s;
}

/// Visits 0..n-1 once each, in a stride that defeats the prefetcher's sequence.
struct Stride {
    explicit Stride(std::int64_t n) : n(n) {}
    std::int64_t next() {
        k = (k + 7919) % n;
        return k;
    }
    std::int64_t n;
    std::int64_t k = 0;
};

// ---------------------------------------------------------------------------
// Insert n distinct elements into an empty set.

void BM_Insert_Std(benchmark::State& state) {
    const auto n = state.range(0);
    for (auto _ : state) benchmark::DoNotOptimize(filledStd(n));
    perElement(state, n);
}

void BM_Insert_Set(benchmark::State& state) {
    const auto n = state.range(0);
    for (auto _ : state) benchmark::DoNotOptimize(filledSet(n));
    perElement(state, n);
}

/// A set owned by an element of the model, inside one transaction: every insert
/// also runs its change bracket and announces the change. Each run leaves the
/// model one small record (the owner's first announcement), kept with the rest.
void BM_Insert_SetOwned(benchmark::State& state) {
    Pool& pool = Pool::get();
    const auto n = state.range(0);
    for (auto _ : state) {
        Set s(pool.owner.getImpl(), property().getImpl());
        rz::zero::Transaction t = pool.model.getImpl()->beginTransaction();
        for (std::int64_t i = 0; i < n; ++i) s.insert(pool.at(i));
        t.commit();
    }
    perElement(state, n);
}

// ---------------------------------------------------------------------------
// Membership of a member and of a stranger.

void BM_ContainsHit_Std(benchmark::State& state) {
    const Std s = filledStd(state.range(0));
    Stride stride(state.range(0));
    for (auto _ : state) benchmark::DoNotOptimize(s.count(Pool::get().at(stride.next())));
}

void BM_ContainsHit_Set(benchmark::State& state) {
    const auto s = filledSet(state.range(0));
    Stride stride(state.range(0));
    for (auto _ : state) benchmark::DoNotOptimize(s->contains(Pool::get().at(stride.next())));
}

/// Through the type-erased wrapper, as the framework asks: gate and type test first.
void BM_ContainsHit_SetGeneric(benchmark::State& state) {
    const auto s = filledSet(state.range(0));
    const rz::zero::GenericCollectionInterface& w = *s->getGenericInterface();
    Stride stride(state.range(0));
    for (auto _ : state) benchmark::DoNotOptimize(w.genericContains(Pool::get().at(stride.next())));
}

void BM_ContainsMiss_Std(benchmark::State& state) {
    const Std s = filledStd(state.range(0));
    Stride stride(kStrangers);
    for (auto _ : state) benchmark::DoNotOptimize(s.count(Pool::get().strangers[stride.next()]));
}

void BM_ContainsMiss_Set(benchmark::State& state) {
    const auto s = filledSet(state.range(0));
    Stride stride(kStrangers);
    for (auto _ : state) benchmark::DoNotOptimize(s->contains(Pool::get().strangers[stride.next()]));
}

void BM_ContainsMiss_SetGeneric(benchmark::State& state) {
    const auto s = filledSet(state.range(0));
    const rz::zero::GenericCollectionInterface& w = *s->getGenericInterface();
    Stride stride(kStrangers);
    for (auto _ : state) benchmark::DoNotOptimize(w.genericContains(Pool::get().strangers[stride.next()]));
}

// ---------------------------------------------------------------------------
// Erase every member, each found by lookup.

void BM_Erase_Std(benchmark::State& state) {
    const auto n = state.range(0);
    for (auto _ : state) {
        state.PauseTiming();
        Std s = filledStd(n);
        state.ResumeTiming();
        for (std::int64_t i = 0; i < n; ++i) s.erase(s.find(Pool::get().at(i)));
        benchmark::DoNotOptimize(s.size());
    }
    perElement(state, n);
}

void BM_Erase_Set(benchmark::State& state) {
    const auto n = state.range(0);
    for (auto _ : state) {
        state.PauseTiming();
        auto s = filledSet(n);
        state.ResumeTiming();
        for (std::int64_t i = 0; i < n; ++i) s->erase(s->find(Pool::get().at(i)));
        benchmark::DoNotOptimize(s->size());
    }
    perElement(state, n);
}

// ---------------------------------------------------------------------------
// The scaling check: insert every element, then look each up once.

void insertLookupSet(benchmark::State& state, const Pool& pool) {
    const auto n = state.range(0);
    for (auto _ : state) {
        auto s = filledSet(n, pool);
        std::int64_t found = 0;
        for (std::int64_t i = 0; i < n; ++i) found += s->contains(pool.at(i));
        benchmark::DoNotOptimize(found);
    }
    perElement(state, n);
}

void insertLookupStd(benchmark::State& state, const Pool& pool) {
    const auto n = state.range(0);
    for (auto _ : state) {
        Std s = filledStd(n, pool);
        std::int64_t found = 0;
        for (std::int64_t i = 0; i < n; ++i) found += static_cast<std::int64_t>(s.count(pool.at(i)));
        benchmark::DoNotOptimize(found);
    }
    perElement(state, n);
}

void BM_InsertLookup_Set(benchmark::State& state) { insertLookupSet(state, Pool::get()); }
void BM_InsertLookup_Std(benchmark::State& state) { insertLookupStd(state, Pool::get()); }
void BM_InsertLookupRandom_Set(benchmark::State& state) { insertLookupSet(state, Pool::random()); }
void BM_InsertLookupRandom_Std(benchmark::State& state) { insertLookupStd(state, Pool::random()); }

#define VD_SIZES Arg(1000)->Arg(10000)->Arg(100000)->Arg(kLargest)

BENCHMARK(BM_Insert_Std)->VD_SIZES;
BENCHMARK(BM_Insert_Set)->VD_SIZES;
BENCHMARK(BM_Insert_SetOwned)->VD_SIZES;
BENCHMARK(BM_ContainsHit_Std)->VD_SIZES;
BENCHMARK(BM_ContainsHit_Set)->VD_SIZES;
BENCHMARK(BM_ContainsHit_SetGeneric)->VD_SIZES;
BENCHMARK(BM_ContainsMiss_Std)->VD_SIZES;
BENCHMARK(BM_ContainsMiss_Set)->VD_SIZES;
BENCHMARK(BM_ContainsMiss_SetGeneric)->VD_SIZES;
BENCHMARK(BM_Erase_Std)->VD_SIZES;
BENCHMARK(BM_Erase_Set)->VD_SIZES;
BENCHMARK(BM_InsertLookup_Std)->VD_SIZES;
BENCHMARK(BM_InsertLookup_Set)->VD_SIZES;
BENCHMARK(BM_InsertLookupRandom_Std)->VD_SIZES;
BENCHMARK(BM_InsertLookupRandom_Set)->VD_SIZES;

/// The console report, then each set figure's ratio to its baseline of the same
/// size, and the per-element ratio of the largest insert plus lookup to the smallest.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        // CPU time: the machine may be shared, which only stretches the wall
        // clock. With repetitions the median is taken, else the fastest run.
        for (const Run& r : runs) {
            if (r.error_occurred) continue;
            const double t = r.GetAdjustedCPUTime();
            if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median") {
                m_medians[r.run_name.str()] = t;
            } else if (r.run_type == Run::RT_Iteration) {
                auto& best = m_fastest[r.run_name.str()];
                if (best == 0 || t < best) best = t;
            }
        }
    }
    void Finalize() override {
        static const std::pair<const char*, const char*> pairs[] = {
            {"BM_Insert_Set", "BM_Insert_Std"},
            {"BM_Insert_SetOwned", "BM_Insert_Std"},
            {"BM_ContainsHit_Set", "BM_ContainsHit_Std"},
            {"BM_ContainsHit_SetGeneric", "BM_ContainsHit_Std"},
            {"BM_ContainsMiss_Set", "BM_ContainsMiss_Std"},
            {"BM_ContainsMiss_SetGeneric", "BM_ContainsMiss_Std"},
            {"BM_Erase_Set", "BM_Erase_Std"},
            {"BM_InsertLookup_Set", "BM_InsertLookup_Std"},
            {"BM_InsertLookupRandom_Set", "BM_InsertLookupRandom_Std"},
        };
        const long sizes[] = {1000, 10000, 100000, kLargest};
        std::printf("\nRatio to std::unordered_set of the same handles:\n");
        for (const auto& [measured, baseline] : pairs)
            for (long n : sizes) {
                const double m = time(measured, n), b = time(baseline, n);
                if (m > 0 && b > 0) std::printf("  %-30s %7ld %6.2f x\n", measured, n, m / b);
            }
        std::printf("\nPer element, largest run to smallest (%ld to %ld):\n", kLargest, sizes[0]);
        for (const char* name : {"BM_InsertLookup_Set", "BM_InsertLookup_Std", "BM_InsertLookupRandom_Set",
                                 "BM_InsertLookupRandom_Std"}) {
            const double large = time(name, kLargest) / static_cast<double>(kLargest);
            const double small = time(name, sizes[0]) / static_cast<double>(sizes[0]);
            if (large > 0 && small > 0) std::printf("  %-30s %6.2f x\n", name, large / small);
        }
        ConsoleReporter::Finalize();
    }

private:
    double time(const char* name, long n) const {
        const std::string key = std::string(name) + "/" + std::to_string(n);
        for (const auto* times : {&m_medians, &m_fastest})
            if (auto at = times->find(key); at != times->end()) return at->second;
        return 0;
    }
    std::map<std::string, double> m_medians, m_fastest;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    Pool::get();  // made before anything is timed
    Pool::random();
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
