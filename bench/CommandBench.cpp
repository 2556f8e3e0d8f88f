// Command elements beside their baselines, in one run: typed reads and writes
// against a plain field, reflective reads and writes against the typed ones,
// a reflective get of a UUID and of a string against a typed get plus one heap
// copy, creation by X::create and by a builder against a plain allocation, and the
// first getInstance() (the whole schema build) in a fresh process against a
// later, cached call.
#include "commands/Commands.hpp"
#include "commands/detail/BoxedValues.hpp"
#include "rz/Model.hpp"
#include "schema/MetaPackageQorvCommands.hpp"

#include <benchmark/benchmark.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <memory>

namespace {

namespace vc = qorv::vd::command;
using rz::zero::Model;
using rz::zero::Value;
using Tag = rz::zero::ModelElement::Impl::ReflectionPrivateTag;

/// A model with one element to read and write; its history is dropped as the
/// benchmark goes, so that the undo records do not grow without bound.
struct Fixture {
    Model model = Model::create();
    vc::AutoGroup group = vc::AutoGroup::create(model, rz::zero::ElementImpl::generateNewUuid());
    const rz::zero::meta::Property& numGroups = MetaPackageQorvCommands::getInstance()->m_AutoGroup_numGroups;
    Fixture() { model.getImpl()->forgetHistory(); }
};

struct Plain {
    std::uint64_t numGroups = 0;
};

// --- the schema build in a fresh process ----------------------------------

/// Runs `measure` in a forked child, which has none of the parent's built
/// state only if the parent never built it: the parent must not have touched
/// the schema. Answers the seconds the child measured.
template <class F>
double inFreshChild(F measure) {
    int fds[2];
    if (pipe(fds) != 0) return -1;
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        double seconds = measure();
        if (write(fds[1], &seconds, sizeof seconds) != sizeof seconds) _exit(1);
        _exit(0);
    }
    close(fds[1]);
    double seconds = -1;
    if (read(fds[0], &seconds, sizeof seconds) != sizeof seconds) seconds = -1;
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return seconds;
}

double timeGetInstance() {
    const auto start = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(MetaPackageQorvCommands::getInstance());
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_FirstGetInstanceInAFreshProcess(benchmark::State& state) {
    for (auto _ : state) {
        const double seconds = inFreshChild(timeGetInstance);
        if (seconds < 0) state.SkipWithError("the child process failed");
        state.SetIterationTime(seconds);
    }
}
// Registered first, so that it runs before any benchmark builds the schema in
// this process: a forked child inherits whatever the parent built.
BENCHMARK(BM_FirstGetInstanceInAFreshProcess)->UseManualTime()->Iterations(20);

// --- typed get against a plain field --------------------------------------

void BM_PlainFieldRead(benchmark::State& state) {
    auto plain = std::make_unique<Plain>();
    for (auto _ : state) {
        benchmark::DoNotOptimize(plain.get());
        benchmark::DoNotOptimize(plain->numGroups);
    }
}
BENCHMARK(BM_PlainFieldRead);

void BM_TypedGet(benchmark::State& state) {
    Fixture f;
    vc::AutoGroup::Impl* e = f.group.getImpl();
    for (auto _ : state) {
        benchmark::DoNotOptimize(e);
        benchmark::DoNotOptimize(e->getNumGroups());
    }
}
BENCHMARK(BM_TypedGet);

// --- typed set, changed and unchanged, against a plain field --------------

void BM_PlainFieldWrite(benchmark::State& state) {
    auto plain = std::make_unique<Plain>();
    std::uint64_t v = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(plain.get());
        plain->numGroups = ++v;
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_PlainFieldWrite);

void BM_TypedSetChanged(benchmark::State& state) {
    Fixture f;
    std::uint64_t v = 0;
    std::int64_t n = 0;
    for (auto _ : state) {
        f.group->setNumGroups(++v);  // a transaction with one announced change
        if (++n % 1024 == 0) f.model.getImpl()->forgetHistory();
    }
}
BENCHMARK(BM_TypedSetChanged);

void BM_TypedSetUnchanged(benchmark::State& state) {
    Fixture f;
    f.group->setNumGroups(5);
    for (auto _ : state) f.group->setNumGroups(5);  // the short cut: no transaction
}
BENCHMARK(BM_TypedSetUnchanged);

// --- reflective get and set against typed ---------------------------------

void BM_ReflectiveGet(benchmark::State& state) {
    Fixture f;
    for (auto _ : state) {
        Value v = f.group.getImpl()->getPropertyValue(f.numGroups, Tag::PUBLIC_ACCESS);
        benchmark::DoNotOptimize(v.getPayload());
    }
}
BENCHMARK(BM_ReflectiveGet);

void BM_ReflectiveGetAndUnbox(benchmark::State& state) {
    Fixture f;
    for (auto _ : state)
        benchmark::DoNotOptimize(
            f.group.getImpl()->getPropertyValue(f.numGroups, Tag::PUBLIC_ACCESS).getValue<std::uint64_t>());
}
BENCHMARK(BM_ReflectiveGetAndUnbox);

void BM_ReflectiveSetChanged(benchmark::State& state) {
    Fixture f;
    const auto& type = f.numGroups.getImpl()->getType();
    Value values[2] = {vc::detail::boxSingle<std::uint64_t>(type, 1),
                       vc::detail::boxSingle<std::uint64_t>(type, 2)};
    std::int64_t n = 0;
    for (auto _ : state) {
        f.group.getImpl()->setPropertyValue(f.numGroups, values[n & 1], Tag::PUBLIC_ACCESS);
        if (++n % 1024 == 0) f.model.getImpl()->forgetHistory();
    }
}
BENCHMARK(BM_ReflectiveSetChanged);

void BM_ReflectiveSetUnchanged(benchmark::State& state) {
    Fixture f;
    f.group->setNumGroups(5);
    Value five = vc::detail::boxSingle<std::uint64_t>(f.numGroups.getImpl()->getType(), 5);
    for (auto _ : state) f.group.getImpl()->setPropertyValue(f.numGroups, five, Tag::PUBLIC_ACCESS);
}
BENCHMARK(BM_ReflectiveSetUnchanged);

// --- reflective get of a UUID and a string against a typed get plus one heap
// copy (what a boxed value holds): the box carries the property's declared
// type, which one lock-free type test checks against the field's.

/// One element with a UUID property (DeletePrototype.node) and one with a
/// string property (RenameGroup.name), holding values that need a real copy.
struct ValueFixture {
    Model model = Model::create();
    vc::DeletePrototype prototype =
        vc::DeletePrototype::create(model, rz::zero::ElementImpl::generateNewUuid());
    vc::RenameGroup group = vc::RenameGroup::create(model, rz::zero::ElementImpl::generateNewUuid());
    const rz::zero::meta::Property& node = MetaPackageQorvCommands::getInstance()->m_DeletePrototype_node;
    const rz::zero::meta::Property& name = MetaPackageQorvCommands::getInstance()->m_RenameGroup_name;
    ValueFixture() {
        prototype->setNode(rz::zero::ElementImpl::generateNewUuid());
        group->setName(u"a group name longer than the short-string buffer");
        model.getImpl()->forgetHistory();
    }
};

void BM_TypedGetUuidPlusHeapCopy(benchmark::State& state) {
    ValueFixture f;
    vc::DeletePrototype::Impl* e = f.prototype.getImpl();
    for (auto _ : state) {
        benchmark::DoNotOptimize(e);
        auto copy = std::make_unique<boost::uuids::uuid>(e->getNode());
        benchmark::DoNotOptimize(copy.get());
    }
}
BENCHMARK(BM_TypedGetUuidPlusHeapCopy);

/// The floor a boxed value sets: the typed get and the heap copy, plus the one
/// counted reference on the property's type that the value holds while it lives.
void BM_TypedGetUuidPlusHeapCopyAndTypeReference(benchmark::State& state) {
    ValueFixture f;
    vc::DeletePrototype::Impl* e = f.prototype.getImpl();
    const rz::zero::meta::Type& type = f.node.getImpl()->getType();
    for (auto _ : state) {
        benchmark::DoNotOptimize(e);
        rz::zero::meta::Type held(type);
        auto copy = std::make_unique<boost::uuids::uuid>(e->getNode());
        benchmark::DoNotOptimize(copy.get());
        benchmark::DoNotOptimize(held.getImpl());
    }
}
BENCHMARK(BM_TypedGetUuidPlusHeapCopyAndTypeReference);

void BM_ReflectiveGetUuid(benchmark::State& state) {
    ValueFixture f;
    for (auto _ : state) {
        Value v = f.prototype.getImpl()->getPropertyValue(f.node, Tag::PUBLIC_ACCESS);
        benchmark::DoNotOptimize(v.getPayload());
    }
}
BENCHMARK(BM_ReflectiveGetUuid);

void BM_ReflectiveGetAndUnboxUuid(benchmark::State& state) {
    ValueFixture f;
    for (auto _ : state)
        benchmark::DoNotOptimize(f.prototype.getImpl()
                                     ->getPropertyValue(f.node, Tag::PUBLIC_ACCESS)
                                     .getValue<boost::uuids::uuid>());
}
BENCHMARK(BM_ReflectiveGetAndUnboxUuid);

void BM_TypedGetStringPlusHeapCopy(benchmark::State& state) {
    ValueFixture f;
    vc::RenameGroup::Impl* e = f.group.getImpl();
    for (auto _ : state) {
        benchmark::DoNotOptimize(e);
        auto copy = std::make_unique<std::u16string>(e->getName());
        benchmark::DoNotOptimize(copy.get());
    }
}
BENCHMARK(BM_TypedGetStringPlusHeapCopy);

void BM_TypedGetStringPlusHeapCopyAndTypeReference(benchmark::State& state) {
    ValueFixture f;
    vc::RenameGroup::Impl* e = f.group.getImpl();
    const rz::zero::meta::Type& type = f.name.getImpl()->getType();
    for (auto _ : state) {
        benchmark::DoNotOptimize(e);
        rz::zero::meta::Type held(type);
        auto copy = std::make_unique<std::u16string>(e->getName());
        benchmark::DoNotOptimize(copy.get());
        benchmark::DoNotOptimize(held.getImpl());
    }
}
BENCHMARK(BM_TypedGetStringPlusHeapCopyAndTypeReference);

void BM_ReflectiveGetString(benchmark::State& state) {
    ValueFixture f;
    for (auto _ : state) {
        Value v = f.group.getImpl()->getPropertyValue(f.name, Tag::PUBLIC_ACCESS);
        benchmark::DoNotOptimize(v.getPayload());
    }
}
BENCHMARK(BM_ReflectiveGetString);

// --- creation: X::create and a builder against a plain allocation --------

void BM_PlainAllocation(benchmark::State& state) {
    for (auto _ : state) {
        auto p = std::make_unique<Plain>();
        benchmark::DoNotOptimize(p.get());
    }
}
BENCHMARK(BM_PlainAllocation);

/// Elements stay in their model until it goes; a fresh model per batch keeps
/// the model's table small and the measured creation comparable.
template <class Make>
void creationLoop(benchmark::State& state, Make make) {
    Model model = Model::create();
    std::int64_t n = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(make(model).getImpl());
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
        return vc::AutoGroup::create(m, rz::zero::ElementImpl::generateNewUuid());
    });
}
BENCHMARK(BM_Create);

void BM_BuilderCreate(benchmark::State& state) {
    auto* mp = MetaPackageQorvCommands::getInstance();
    const auto& type = mp->m_AutoGroup_numGroups.getImpl()->getType();
    const Value three = vc::detail::boxSingle<std::uint64_t>(type, 3);
    creationLoop(state, [&](const Model& m) {
        vc::AutoGroup::Builder b(m);
        b.setOrAdd(mp->m_AutoGroup_numGroups, three);
        return b.create(boost::uuids::uuid{});
    });
}
BENCHMARK(BM_BuilderCreate);

void BM_ReflectiveBuilderCreate(benchmark::State& state) {
    auto* mp = MetaPackageQorvCommands::getInstance();
    const Value three =
        vc::detail::boxSingle<std::uint64_t>(mp->m_AutoGroup_numGroups.getImpl()->getType(), 3);
    creationLoop(state, [&](const Model& m) {
        auto b = mp->m_AutoGroup.getImpl()->instantiateBuilder(m);
        b->setOrAdd(mp->m_AutoGroup_numGroups, three);
        return b->create(boost::uuids::uuid{});
    });
}
BENCHMARK(BM_ReflectiveBuilderCreate);

void BM_LaterGetInstance(benchmark::State& state) {
    MetaPackageQorvCommands::getInstance();
    for (auto _ : state) benchmark::DoNotOptimize(MetaPackageQorvCommands::getInstance());
}
BENCHMARK(BM_LaterGetInstance);

}  // namespace

BENCHMARK_MAIN();
