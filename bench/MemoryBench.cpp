// Memory of the edit path, counted by this program's allocator (live blocks and
// their usable sizes): the history one committed setter change retains and one
// element with one UUID property, with its model's table entries, reported as
// counters beside the element's own fields.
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

struct Live {
    long blocks = g_blocks.load();
    long bytes = g_bytes.load();
};

void schema() { MetaPackageQorvCommands::getInstance(); }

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
