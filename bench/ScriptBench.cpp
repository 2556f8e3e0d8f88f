// Scripting classes beside their baselines, in one run: a script's constructor
// call (model only, and with an init structure) against X::create and a builder
// with the same value.
#include "bindings/ScriptClasses.gen.hpp"
#include "commands/AutoGroup.hpp"
#include "host/hq.hpp"
#include "host/script/Driver.hpp"
#include "host/xobs/Package.hpp"
#include "host/xobs/Testing.hpp"
#include "rz/Model.hpp"
#include "rz/ki/Scripting.hpp"
#include "schema/LoadHooks.hpp"
#include "schema/MetaPackageQorvCommands.hpp"

#include <benchmark/benchmark.h>

#include <cstdint>

namespace {

namespace vc = qorv::vd::command;
using rz::zero::Model;
using xobs::script::Driver;
using xobs::script::Value;

/// A host with both packages registered and AutoGroup defined.
void startHost() {
    static const bool started = [] {
        xobs::testing::setHostCallLogging(false);
        rz::zero::ki::installFrameworkClasses();
        omSetXobsUsingUSM(false);
        VXInitialize_qorv_vd_command();
        xobs::XOBPackage::initializeAll();
        xobs::XOBClass::getClass(xobs::internal::makeInterned("qorv.vd.command.AutoGroup"), nullptr);
        return true;
    }();
    (void)started;
}

/// Elements stay in their model until it goes; a fresh model per batch keeps
/// the model's table small, as in the command benchmarks.
template <class Make>
void creationLoop(benchmark::State& state, Make make) {
    Model model = Model::create();
    std::int64_t n = 0;
    for (auto _ : state) {
        make(model);
        if (++n % 4096 == 0) {
            state.PauseTiming();
            model = Model::create();
            state.ResumeTiming();
        }
    }
}

void BM_Create(benchmark::State& state) {
    MetaPackageQorvCommands::getInstance();
    creationLoop(state, [](const Model& m) {
        benchmark::DoNotOptimize(
            vc::AutoGroup::create(m, rz::zero::ElementImpl::generateNewUuid()).getImpl());
    });
}
BENCHMARK(BM_Create);

void BM_ScriptConstructModelOnly(benchmark::State& state) {
    startHost();
    creationLoop(state, [](const Model& m) {
        // The script holds the model's host object; each call passes it again.
        static Model held;
        static Value modelObject;
        if (!(held == m)) {
            held = m;
            modelObject = Value(rz::zero::ki::announceModel(m));
        }
        Value object = Driver::construct("qorv.vd.command.AutoGroup", {modelObject});
        benchmark::DoNotOptimize(object.get());
    });
}
BENCHMARK(BM_ScriptConstructModelOnly);

void BM_BuilderCreateWithValue(benchmark::State& state) {
    auto* mp = MetaPackageQorvCommands::getInstance();
    const auto& type = mp->m_AutoGroup_numGroups.getImpl()->getType();
    creationLoop(state, [&](const Model& m) {
        vc::AutoGroup::Builder b(m);
        b.setOrAdd(mp->m_AutoGroup_numGroups, rz::zero::Value::make<std::uint64_t>(type, 3));
        benchmark::DoNotOptimize(b.create(boost::uuids::uuid{}).getImpl());
    });
}
BENCHMARK(BM_BuilderCreateWithValue);

void BM_ScriptConstructWithInit(benchmark::State& state) {
    startHost();
    const Value init = Value::structure({{"numGroups", Value::number(3)}});
    creationLoop(state, [&](const Model& m) {
        static Model held;
        static Value modelObject;
        if (!(held == m)) {
            held = m;
            modelObject = Value(rz::zero::ki::announceModel(m));
        }
        Value object = Driver::construct("qorv.vd.command.AutoGroup", {modelObject, init});
        benchmark::DoNotOptimize(object.get());
    });
}
BENCHMARK(BM_ScriptConstructWithInit);

}  // namespace

BENCHMARK_MAIN();
