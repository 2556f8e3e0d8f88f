// Element sets beside their baseline, a std::unordered_set of the same handles
// (hashed by the same function, std::hash of the handle, which is the
// framework's keyed UUID hash), for 1,000, 10,000, 100,000 and 400,000 members:
// insert, contains of members and of strangers, erase, and insert plus lookup
// per element for the scaling check. The elements are commands of the package
// whose UUIDs differ only in their last four bytes, so a hash that ignores any
// byte shows as collisions; insert and the scaling check also run over elements
// with random UUIDs ("Random"), the common case.
// Against flooding: insert of elements whose UUIDs all share one hash under the
// framework's former public hash ("Crafted", as a file or a script can mint
// them) beside random UUIDs, in the set and in a standard set hashed with that
// former hash ("StdPublicHash", up to 20,000: it degrades to a list); and the
// keyed hash of a UUID beside the former hash ("Hash_").
// Whole runs report the time per element ("per_elem");
// the ratios to the baselines, and of the largest run to the smallest, are
// printed at the end (of the medians with --benchmark_repetitions, which the
// figures want on a shared machine).
#include "TestPackage.hpp"
#include "support/PublicUuidHash.hpp"

#include "collections/sets/ElementSets.hpp"
#include "commands/AutoGroup.hpp"
#include "rz/Model.hpp"

#include <benchmark/benchmark.h>

#include <boost/uuid/uuid.hpp>

#include <algorithm>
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
/// The largest run of the crafted family.
constexpr std::int64_t kLargestCrafted = 100000;

/// The handles hashed with the former hash, as std::hash of a handle does with
/// the keyed one (and, as it, not noexcept, so that entries keep their hash).
struct PublicElementHash {
    std::size_t operator()(const Element& element) const {
        return element.getImpl()
                   ? static_cast<std::size_t>(vdtest::publicUuidHash(element.getImpl()->getUuid()))
                   : 0;
    }
};
using StdPublic = std::unordered_set<Element, PublicElementHash>;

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

/// UUIDs that all share one hash under the former hash: a counter in bytes 4 to
/// 7, and the last eight bytes that bring the sum back to the one hash.
boost::uuids::uuid craftedUuid(std::uint32_t n) {
    boost::uuids::uuid u{{0x3c, 0x70, 0x9a, 0x41, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}};
    for (int i = 0; i < 4; ++i) u.data[7 - i] = static_cast<std::uint8_t>(n >> (8 * i));
    constexpr std::uint64_t kTarget = 0x5eed5eed5eed5eedULL;
    std::uint64_t last =
        kTarget - vdtest::publicUuidHash(u);  // vdtest::publicUuidHash(u) has a zero last half here
    for (int b = 15; b >= 8; --b, last >>= 8) u.data[b] = static_cast<std::uint8_t>(last);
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

    Pool(boost::uuids::uuid (*mint)(std::uint32_t), std::int64_t count) {
        rz::zero::Transaction t = model.getImpl()->beginTransaction();
        elements.reserve(static_cast<std::size_t>(count));
        for (std::int64_t i = 0; i < count; ++i)
            elements.push_back(Element::create(model, mint(static_cast<std::uint32_t>(i))));
        for (std::int64_t i = 0; i < kStrangers; ++i)
            strangers.push_back(Element::create(model, mint(static_cast<std::uint32_t>(0x80000000u + i))));
        owner = seqtest::Holder::create(model);
        t.commit();
    }
    /// UUIDs that differ only in their last four bytes, in counting order.
    static Pool& get() {
        static Pool* pool = new Pool(uuidEndingIn, kLargest);
        return *pool;
    }
    /// Random UUIDs.
    static Pool& random() {
        static Pool* pool = new Pool(randomUuid, kLargest);
        return *pool;
    }
    /// UUIDs that share one hash under the former hash.
    static Pool& crafted() {
        static Pool* pool = new Pool(craftedUuid, kLargestCrafted);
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

template <class Container = Std>
Container filledStd(std::int64_t n, const Pool& pool = Pool::get()) {
    Container s;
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

void BM_InsertRandom_Std(benchmark::State& state) {
    const auto n = state.range(0);
    for (auto _ : state) benchmark::DoNotOptimize(filledStd(n, Pool::random()));
    perElement(state, n);
}

void BM_InsertRandom_Set(benchmark::State& state) {
    const auto n = state.range(0);
    for (auto _ : state) benchmark::DoNotOptimize(filledSet(n, Pool::random()));
    perElement(state, n);
}

void BM_InsertCrafted_Set(benchmark::State& state) {
    const auto n = state.range(0);
    for (auto _ : state) benchmark::DoNotOptimize(filledSet(n, Pool::crafted()));
    perElement(state, n);
}

/// The same standard set with the former hash: what the key costs an insert.
void BM_InsertRandom_StdPublicHash(benchmark::State& state) {
    const auto n = state.range(0);
    for (auto _ : state) benchmark::DoNotOptimize(filledStd<StdPublic>(n, Pool::random()));
    perElement(state, n);
}

/// The crafted family under the former hash: one bucket, so each insert walks
/// every member before it.
void BM_InsertCrafted_StdPublicHash(benchmark::State& state) {
    const auto n = state.range(0);
    for (auto _ : state) benchmark::DoNotOptimize(filledStd<StdPublic>(n, Pool::crafted()));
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

// ---------------------------------------------------------------------------
// The hash of one UUID, keyed and former, over random UUIDs that stay in the
// first-level cache: the hashes are independent, as those of an insert's
// elements are.

template <class Hash>
void hashUuids(benchmark::State& state) {
    std::vector<boost::uuids::uuid> uuids(static_cast<std::size_t>(state.range(0)));
    std::generate(uuids.begin(), uuids.end(), [] { return randomUuid(0); });
    for (auto _ : state) {
        std::uint64_t sum = 0;
        for (const boost::uuids::uuid& u : uuids) sum += Hash{}(u);
        benchmark::DoNotOptimize(sum);
    }
    perElement(state, state.range(0));
}

struct PublicUuidHash {
    std::uint64_t operator()(const boost::uuids::uuid& u) const noexcept { return vdtest::publicUuidHash(u); }
};

void BM_Hash_Keyed(benchmark::State& state) {
    hashUuids<rz::zero::services::hashers::RZ0Hasher<boost::uuids::uuid>>(state);
}
void BM_Hash_Public(benchmark::State& state) { hashUuids<PublicUuidHash>(state); }

#define VD_SIZES Arg(1000)->Arg(10000)->Arg(100000)->Arg(kLargest)
#define VD_CRAFTED_SIZES Arg(1000)->Arg(20000)->Arg(kLargestCrafted)

BENCHMARK(BM_Insert_Std)->VD_SIZES;
BENCHMARK(BM_Insert_Set)->VD_SIZES;
BENCHMARK(BM_Insert_SetOwned)->VD_SIZES;
BENCHMARK(BM_InsertRandom_Std)->VD_CRAFTED_SIZES;
BENCHMARK(BM_InsertRandom_Set)->VD_CRAFTED_SIZES;
BENCHMARK(BM_InsertCrafted_Set)->VD_CRAFTED_SIZES;
BENCHMARK(BM_InsertRandom_StdPublicHash)->VD_CRAFTED_SIZES;
BENCHMARK(BM_InsertCrafted_StdPublicHash)->Arg(1000)->Arg(20000);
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
BENCHMARK(BM_Hash_Keyed)->Arg(4096);
BENCHMARK(BM_Hash_Public)->Arg(4096);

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
        struct Section {
            const char* title;
            std::vector<std::pair<const char*, const char*>> pairs;  // measured, baseline
        };
        static const Section sections[] = {
            {"Ratio to std::unordered_set of the same handles (with the same, keyed, hash)",
             {
                 {"BM_Insert_Set", "BM_Insert_Std"},
                 {"BM_InsertRandom_Set", "BM_InsertRandom_Std"},
                 {"BM_Insert_SetOwned", "BM_Insert_Std"},
                 {"BM_ContainsHit_Set", "BM_ContainsHit_Std"},
                 {"BM_ContainsHit_SetGeneric", "BM_ContainsHit_Std"},
                 {"BM_ContainsMiss_Set", "BM_ContainsMiss_Std"},
                 {"BM_ContainsMiss_SetGeneric", "BM_ContainsMiss_Std"},
                 {"BM_Erase_Set", "BM_Erase_Std"},
                 {"BM_InsertLookup_Set", "BM_InsertLookup_Std"},
                 {"BM_InsertLookupRandom_Set", "BM_InsertLookupRandom_Std"},
             }},
            {"Crafted UUIDs (one former hash) to random ones, in the same container",
             {
                 {"BM_InsertCrafted_Set", "BM_InsertRandom_Set"},
                 {"BM_InsertCrafted_StdPublicHash", "BM_InsertRandom_StdPublicHash"},
             }},
            {"The keyed hash to the former one",
             {
                 {"BM_Hash_Keyed", "BM_Hash_Public"},
                 {"BM_InsertRandom_Std", "BM_InsertRandom_StdPublicHash"},
             }},
        };
        const long sizes[] = {1000, 4096, 10000, 20000, kLargestCrafted, kLargest};
        for (const Section& section : sections) {
            std::printf("\n%s:\n", section.title);
            for (const auto& [measured, baseline] : section.pairs)
                for (long n : sizes) {
                    const double m = time(measured, n), b = time(baseline, n);
                    if (m > 0 && b > 0) std::printf("  %-32s %7ld %8.2f x\n", measured, n, m / b);
                }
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
    Pool::crafted();
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
