// Scripting classes beside their baselines, in one run: a script's constructor
// call (model only, and with an init structure) against X::create and a builder
// with the same value.
#include "Host.hpp"

#include "commands/AutoGroup.hpp"
#include "commands/BindEvent.hpp"
#include "commands/UpdateSubsystemBlock.hpp"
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
#include <vector>

namespace {

namespace vc = qorv::vd::command;
using rz::zero::Model;
using xobs::script::Driver;
using xobs::script::Value;

/// The benchmarks' host, with AutoGroup defined.
void startHost() {
    static const bool defined = [] {
        vdbench::startHost();
        xobs::XOBClass::getClass(xobs::internal::makeInterned("qorv.vd.command.AutoGroup"), nullptr);
        return true;
    }();
    (void)defined;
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

/// As creationLoop, with the model as the script holds it: its host object,
/// passed as argument 1 of every call, followed by `rest`.
void scriptLoop(benchmark::State& state, const std::vector<Value>& rest) {
    startHost();
    Model model = Model::create();
    std::vector<Value> args{Value(rz::zero::ki::announceModel(model))};
    args.insert(args.end(), rest.begin(), rest.end());
    std::int64_t n = 0;
    for (auto _ : state) {
        Value object = Driver::construct("qorv.vd.command.AutoGroup", args);
        benchmark::DoNotOptimize(object.get());
        if (++n % 4096 == 0) {
            state.PauseTiming();
            model = Model::create();
            args[0] = Value(rz::zero::ki::announceModel(model));
            state.ResumeTiming();
        }
    }
}

void BM_ScriptConstructModelOnly(benchmark::State& state) { scriptLoop(state, {}); }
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
    scriptLoop(state, {Value::structure({{"numGroups", Value::number(3)}})});
}
BENCHMARK(BM_ScriptConstructWithInit);

// ---------------------------------------------------------------------------
// Property reads and writes: the adapter call the host makes for a script's
// `obj.prop` and `obj.prop = v` (with the value given back as the host does)
// beside the typed accessor, for an unsigned integer, a UUID (as text both ways)
// and a value structure.

/// A script object of X in a model of its own, its element and the adapters of one property.
template <class X>
struct ScriptedProperty {
    Model model = Model::create();
    Value object;
    X element;
    xobs::XOBPropInfo* record = nullptr;

    explicit ScriptedProperty(const char* property) {
        startHost();
        const std::string dotted = X::metaClass().getImpl()->getScriptingClassName();
        object = Driver::construct(dotted, {Value(rz::zero::ki::announceModel(model))});
        element = X(rz::zero::ModelElement(
            static_cast<rz::zero::ModelElement::Impl*>(object.object()->boundObject())));
        record = xobs::XOBClass::getClass(xobs::internal::makeInterned(std::string(dotted)), nullptr)
                     ->findProperty(property);
    }
    /// The adapter's read, as the host makes it: get, then give the value back.
    void scriptGet() {
        xobs::factory::impl::Getter* g = record->getGetter();
        const xobs::HostValue v = g->get(object.object());
        benchmark::DoNotOptimize(v);
        g->releaseValue(object.object(), v);
    }
    void scriptSet(xobs::HostValue v) { record->getSetter()->set(object.object(), v); }
    /// Undo records grow with every write; dropped outside the timing.
    void forget(benchmark::State& state, std::int64_t n) {
        if (n % 4096 == 0) {
            state.PauseTiming();
            model.getImpl()->forgetHistory();
            state.ResumeTiming();
        }
    }
};

void BM_TypedGetNumGroups(benchmark::State& state) {
    ScriptedProperty<vc::AutoGroup> p("numGroups");
    for (auto _ : state) benchmark::DoNotOptimize(p.element->getNumGroups());
}
BENCHMARK(BM_TypedGetNumGroups);

void BM_ScriptGetNumGroups(benchmark::State& state) {
    ScriptedProperty<vc::AutoGroup> p("numGroups");
    for (auto _ : state) p.scriptGet();
}
BENCHMARK(BM_ScriptGetNumGroups);

void BM_TypedSetNumGroups(benchmark::State& state) {
    ScriptedProperty<vc::AutoGroup> p("numGroups");
    std::int64_t n = 0;
    for (auto _ : state) {
        p.element->setNumGroups(static_cast<std::uint64_t>(++n));
        p.forget(state, n);
    }
}
BENCHMARK(BM_TypedSetNumGroups);

void BM_ScriptSetNumGroups(benchmark::State& state) {
    ScriptedProperty<vc::AutoGroup> p("numGroups");
    std::int64_t n = 0;
    for (auto _ : state) {
        p.scriptSet(static_cast<xobs::HostValue>(++n));
        p.forget(state, n);
    }
}
BENCHMARK(BM_ScriptSetNumGroups);

const boost::uuids::uuid kUuids[2] = {
    {{0x1b, 0x4e, 0x28, 0xba, 0x2f, 0xa1, 0x41, 0xd2, 0x88, 0x3f, 0x00, 0x16, 0xd3, 0xcc, 0xa4, 0x27}},
    {{0x5a, 0x1c, 0x9e, 0x40, 0x7b, 0x2d, 0x4f, 0x3a, 0x9c, 0x8e, 0x0d, 0x1b, 0x2c, 0x3d, 0x4e, 0x5f}}};

void BM_TypedGetEvent(benchmark::State& state) {
    ScriptedProperty<vc::BindEvent> p("event");
    p.element->setEvent(kUuids[0]);
    for (auto _ : state) benchmark::DoNotOptimize(p.element->getEvent());
}
BENCHMARK(BM_TypedGetEvent);

void BM_ScriptGetEvent(benchmark::State& state) {
    ScriptedProperty<vc::BindEvent> p("event");
    p.element->setEvent(kUuids[0]);
    for (auto _ : state) p.scriptGet();
}
BENCHMARK(BM_ScriptGetEvent);

void BM_TypedSetEvent(benchmark::State& state) {
    ScriptedProperty<vc::BindEvent> p("event");
    std::int64_t n = 0;
    for (auto _ : state) {
        p.element->setEvent(kUuids[++n & 1]);
        p.forget(state, n);
    }
}
BENCHMARK(BM_TypedSetEvent);

void BM_ScriptSetEvent(benchmark::State& state) {
    ScriptedProperty<vc::BindEvent> p("event");
    const Value texts[2] = {Value::text(u"1b4e28ba-2fa1-41d2-883f-0016d3cca427"),
                            Value::text(u"5A1C9E40-7B2D-4F3A-9C8E-0D1B2C3D4E5F")};
    std::int64_t n = 0;
    for (auto _ : state) {
        p.scriptSet(xobs::toHostValue(texts[++n & 1].get()));
        p.forget(state, n);
    }
}
BENCHMARK(BM_ScriptSetEvent);

namespace mh = qorv::vd::modelHierarchy;
const mh::SubsystemParams kParams[2] = {{1, 0, 10, u"Sub", u"first"}, {0, 1, 20, u"Sub", u"second"}};

void BM_TypedGetParams(benchmark::State& state) {
    ScriptedProperty<vc::UpdateSubsystemBlock> p("params");
    p.element->setParams(kParams[0]);
    for (auto _ : state) {
        mh::SubsystemParams copy = p.element->getParams();
        benchmark::DoNotOptimize(copy);
    }
}
BENCHMARK(BM_TypedGetParams);

void BM_ScriptGetParams(benchmark::State& state) {
    ScriptedProperty<vc::UpdateSubsystemBlock> p("params");
    p.element->setParams(kParams[0]);
    for (auto _ : state) p.scriptGet();
}
BENCHMARK(BM_ScriptGetParams);

void BM_TypedSetParams(benchmark::State& state) {
    ScriptedProperty<vc::UpdateSubsystemBlock> p("params");
    std::int64_t n = 0;
    for (auto _ : state) {
        p.element->setParams(kParams[++n & 1]);
        p.forget(state, n);
    }
}
BENCHMARK(BM_TypedSetParams);

void BM_ScriptSetParams(benchmark::State& state) {
    ScriptedProperty<vc::UpdateSubsystemBlock> p("params");
    // The script's values: what reading the property hands a script.
    p.element->setParams(kParams[0]);
    const Value first = Driver::get(p.object, "params");
    p.element->setParams(kParams[1]);
    const Value second = Driver::get(p.object, "params");
    const Value* values[2] = {&first, &second};
    std::int64_t n = 0;
    for (auto _ : state) {
        p.scriptSet(xobs::toHostValue(values[++n & 1]->get()));
        p.forget(state, n);
    }
}
BENCHMARK(BM_ScriptSetParams);

}  // namespace

BENCHMARK_MAIN();
