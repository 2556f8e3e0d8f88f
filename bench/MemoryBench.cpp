// Memory of the edit path, counted by the tests' allocator (live blocks and
// their usable sizes): the history one committed setter change retains, the
// history per call of edits that each run in a transaction of their own (a
// script's createIntoCommands, a UUID push, a UUID removal) at two lengths of
// the list they change, and the heap bytes per element of two classes with their model's table
// entries, reported as counters beside the element's own fields.
#include "Host.hpp"

#include "commands/Commands.hpp"
#include "host/hq.hpp"
#include "host/script/Driver.hpp"
#include "host/xobs/Package.hpp"
#include "host/xobs/Testing.hpp"
#include "rz/Model.hpp"
#include "rz/ki/Scripting.hpp"
#include "schema/LoadHooks.hpp"
#include "schema/MetaPackageQorvCommands.hpp"
#include "support/FailingAllocator.hpp"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

namespace {

namespace vc = qorv::vd::command;
using rz::zero::ElementImpl;
using rz::zero::Model;

struct Live {
    long blocks = vdtest::alloc::liveBlocks();
    long bytes = vdtest::alloc::liveBytes();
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

// --- history per edit in a transaction of its own -----------------------------

/// Runs `edit` n times (the argument) and reports the bytes and blocks the
/// model kept per call, the history of every call included.
template <class Setup, class Edit>
void historyPerCall(benchmark::State& state, Setup setup, Edit edit) {
    const auto n = static_cast<long>(state.range(0));
    double bytes = 0, blocks = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Model model = Model::create();
        auto subject = setup(model);
        edit(subject);  // warm: first-use tables of the classes and the host
        model->forgetHistory();
        state.ResumeTiming();
        const Live before;
        for (long i = 0; i < n; ++i) edit(subject);
        const Live after;
        bytes = static_cast<double>(after.bytes - before.bytes) / static_cast<double>(n);
        blocks = static_cast<double>(after.blocks - before.blocks) / static_cast<double>(n);
    }
    state.counters["bytes_per_call"] = bytes;
    state.counters["blocks_per_call"] = blocks;
}

void BM_HistoryPerCreateIntoCommands(benchmark::State& state) {
    using xobs::script::Driver;
    using xobs::script::Value;
    schema();
    vdbench::startHost();
    struct Subject {
        Value composite;
    };
    historyPerCall(
        state,
        [](const Model& model) {
            return Subject{Driver::construct("qorv.vd.command.CompositeCommand",
                                             {Value(rz::zero::ki::announceModel(model))})};
        },
        [](Subject& s) {
            std::vector<Value> made = Driver::call(s.composite, "createIntoCommands", {}, 1);
            benchmark::DoNotOptimize(made.data());
        });
}
BENCHMARK(BM_HistoryPerCreateIntoCommands)->Arg(1000)->Arg(10000)->Iterations(1);

void BM_HistoryPerUuidPush(benchmark::State& state) {
    schema();
    historyPerCall(
        state,
        [](const Model& model) { return vc::AutoGroup::create(model, ElementImpl::generateNewUuid()); },
        [](vc::AutoGroup& g) { g->getNodesMutable().push_back(ElementImpl::generateNewUuid()); });
}
BENCHMARK(BM_HistoryPerUuidPush)->Arg(1000)->Arg(10000)->Iterations(1);

/// Removals from the front of a list of twice the calls' number of UUIDs.
void BM_HistoryPerUuidErase(benchmark::State& state) {
    schema();
    const auto n = static_cast<std::size_t>(state.range(0));
    historyPerCall(
        state,
        [n](const Model& model) {
            vc::AutoGroup g = vc::AutoGroup::create(model, ElementImpl::generateNewUuid());
            rz::zero::Transaction fill = model->beginTransaction(false);
            for (std::size_t i = 0; i < 2 * n + 1; ++i)
                g->getNodesMutable().push_back(ElementImpl::generateNewUuid());
            fill.commit();
            return g;
        },
        [](vc::AutoGroup& g) { g->getNodesMutable().erase(g->getNodesMutable().begin()); });
}
BENCHMARK(BM_HistoryPerUuidErase)->Arg(1000)->Arg(10000)->Iterations(1);

/// Each call puts a fresh command in the place of one of a composite's n
/// commands, in turn.
void BM_HistoryPerCompositeReplace(benchmark::State& state) {
    schema();
    const auto n = static_cast<std::size_t>(state.range(0));
    struct Subject {
        vc::CompositeCommand composite;
        std::vector<vc::AutoGroup> spare;
        std::size_t next = 0;
    };
    historyPerCall(
        state,
        [n](const Model& model) {
            Subject s{vc::CompositeCommand::create(model, ElementImpl::generateNewUuid()), {}};
            rz::zero::Transaction fill = model->beginTransaction(false);
            for (std::size_t i = 0; i < n; ++i)
                s.composite->getCommandsMutable().add(
                    vc::AutoGroup::create(model, ElementImpl::generateNewUuid()));
            fill.commit();
            for (std::size_t i = 0; i <= n; ++i)
                s.spare.push_back(vc::AutoGroup::create(model, ElementImpl::generateNewUuid()));
            return s;
        },
        [n](Subject& s) {
            auto& list = s.composite->getCommandsMutable();
            list.positionAt(s.next % n).set(s.spare[s.next]);
            ++s.next;
        });
}
BENCHMARK(BM_HistoryPerCompositeReplace)->Arg(1000)->Arg(10000)->Iterations(1);

// --- heap bytes per element ---------------------------------------------------

/// n elements of X made by X::create outside any transaction, the history
/// forgotten: every block the process holds for them, per element, beside the
/// element's own fields (`fields` bytes) twice plus a 16-byte block header.
template <class X>
void elementMemory(benchmark::State& state, std::size_t fields) {
    schema();
    const auto n = static_cast<std::size_t>(state.range(0));
    double bytes = 0, blocks = 0;
    for (auto _ : state) {
        std::vector<X> made;
        made.reserve(n);
        const Live before;
        {
            Model model = Model::create();
            for (std::size_t i = 0; i < n; ++i)
                made.push_back(X::create(model, ElementImpl::generateNewUuid()));
            model->forgetHistory();
            const Live after;
            bytes = static_cast<double>(after.bytes - before.bytes) / static_cast<double>(n);
            blocks = static_cast<double>(after.blocks - before.blocks) / static_cast<double>(n);
        }
        state.PauseTiming();
        made.clear();
        state.ResumeTiming();
    }
    state.counters["element_bytes"] = bytes;
    state.counters["element_blocks"] = blocks;
    state.counters["target_bytes"] = static_cast<double>(2 * fields + 16);
    state.counters["ratio_to_fields_x2_plus_16"] = bytes / static_cast<double>(2 * fields + 16);
}

/// The base command's five fields.
struct CommandFields {
    diagram::editor::command::CommandSource source;
    std::u16string description, delta;
    bool mergeable;
    std::uint64_t timestamp;
};

void BM_ElementMemoryCollapseGroup(benchmark::State& state) {
    struct Fields : CommandFields {
        boost::uuids::uuid group;
    };
    elementMemory<vc::CollapseGroup>(state, sizeof(Fields));
}
BENCHMARK(BM_ElementMemoryCollapseGroup)->Arg(100000)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_ElementMemoryCompositeCommand(benchmark::State& state) {
    struct Fields : CommandFields {
        // The list of commands: the vector of its entries and its owner and property.
        std::vector<vc::CompositeCommand> commands;
        void* owner;
        void* property;
    };
    elementMemory<vc::CompositeCommand>(state, sizeof(Fields));
}
BENCHMARK(BM_ElementMemoryCompositeCommand)->Arg(100000)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
