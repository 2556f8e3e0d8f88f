// Queries over a model of 100,000 commands beside hand-written loops over the
// same elements: a number term (static and from a terms object), a string term
// and the composite's relation term, each against a loop that reads the typed
// fields; and loops through the reflective reads the query engine makes and
// over elements taken out of the model once, to tell the engine's own cost
// from those of reading and of reaching the elements. Every query is checked
// against its loop once before it is timed; the ratios are printed at the end.
#include "commands/Commands.hpp"
#include "rz/Model.hpp"
#include "rz/Query.hpp"
#include "schema/MetaPackageQorvCommands.hpp"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace vc = qorv::vd::command;
namespace q = rz::zero::query;
using diagram::editor::command::Command;
using rz::zero::Model;
using rz::zero::ModelElement;
using Tag = ModelElement::Impl::ReflectionPrivateTag;

// Keep this a multiple of 20. The constructor picks `held` at turn kCommands / 2 + 4, which must
// land on a composite that gets a member; otherwise `held` stays an empty handle.
constexpr int kCommands = 100000;
// Must lie in 0 to 9, the values the constructor hands out. Outside that range loop and query
// would both find nothing, and the check in `measure` would still pass.
constexpr std::uint64_t kWanted = 3;
const std::u16string kWantedName = u"wanted";

/// The model: the commands cycle through five classes; a tenth of the
/// AutoGroups have numGroups 3, a tenth of the RenameEvents the wanted name, and
/// every other composite holds the BindEvent made just before it.
struct World {
    Model model = Model::create();
    vc::BindEvent held;  // held by exactly one composite

    // Built on the first call and shared by all benchmarks. The library may enter a benchmark
    // function several times while it settles the iteration count, and each entry calls this
    // before its timed loop, so the 100,000 creations are not rebuilt or timed.
    static const World& get() {
        static const World world;
        return world;
    }

private:
    World() {
        // Lives outside the loop because a composite needs the BindEvent made two turns earlier.
        vc::BindEvent last;
        for (int i = 0; i < kCommands; ++i) {
            const boost::uuids::uuid id = rz::zero::ElementImpl::generateNewUuid();
            switch (i % 5) {
                case 0:
                    // i / 5 numbers the commands within their class, so i = 15 is AutoGroup 3 and
                    // gets 3, as does i = 65 (13 % 10). That makes 2,000 matches among 20,000
                    // AutoGroups.
                    vc::AutoGroup::create(model, id)->setNumGroups(static_cast<std::uint64_t>(i / 5 % 10));
                    break;
                case 1:
                    vc::RenameEvent::create(model, id)->setName(i / 5 % 10 == 0 ? kWantedName : u"other");
                    break;
                case 2:
                    last = vc::BindEvent::create(model, id);
                    break;
                case 3:
                    vc::ReorderNodes::create(model, id);
                    break;
                default: {
                    vc::CompositeCommand c = vc::CompositeCommand::create(model, id);
                    // Turns 4, 14, 24 and so on add the BindEvent from turn i - 2; turns 9, 19, 29
                    // leave their composite empty. No BindEvent is added twice.
                    if (i / 5 % 2 == 0) c->getCommandsMutable().add(last);
                    // Turn 50,004 has i % 5 == 4 and i / 5 == 10,000, which is even, so the
                    // composite just made holds the BindEvent of turn 50,002. A holder search
                    // therefore has one match, about halfway through the creation order.
                    if (i == kCommands / 2 + 4) held = last;
                }
            }
        }
        // Creating and filling the commands leaves undo records that no query needs, so they go
        // before anything is measured.
        model.getImpl()->forgetHistory();
    }
};

using Found = std::vector<const ModelElement::Impl*>;

// Puts results in address order so that two searches can be compared whatever order they found the
// elements in. It works on its own copy, and duplicates stay, so an element reported twice counts
// as a difference.
Found sorted(Found v) {
    std::sort(v.begin(), v.end());
    return v;
}

// Executes the query anew on each call and copies the hits into the same raw pointer vector the
// loops fill, so both sides pay for collecting. The pointers own nothing and rely on the model
// keeping its elements.
Found run(const q::AbstractQuery& query) {
    Found out;
    for (const ModelElement& e : query.execute()) out.push_back(e.getImpl());
    return out;
}

// --- the hand-written loops -------------------------------------------------

Found loopNumGroups(const Model& model) {
    Found out;
    const rz::zero::meta::Class& cls = vc::AutoGroup::metaClass();
    // The order of the tests matters: an empty handle is skipped before it is dereferenced, and
    // the exact class match is what makes the static_cast valid.
    for (const ModelElement& e : model.getImpl()->elements())
        if (e && e->getMetaClass() == cls &&
            static_cast<vc::AutoGroup::Impl*>(e.getImpl())->getNumGroups() == kWanted)
            out.push_back(e.getImpl());
    return out;
}

/// The same loop over the elements taken out of the model once: what the
/// loops above spend on reaching the model's elements.
Found loopNumGroupsPrecollected(const std::vector<const ModelElement::Impl*>& elements) {
    // The pointers are used without handles, so the model they came from must outlive the vector.
    Found out;
    const rz::zero::meta::Class& cls = vc::AutoGroup::metaClass();
    for (const ModelElement::Impl* e : elements)
        if (e->isValid() && e->getMetaClass() == cls &&
            static_cast<const vc::AutoGroup::Impl*>(e)->getNumGroups() == kWanted)
            out.push_back(e);
    return out;
}

Found loopNumGroupsReflective(const Model& model) {
    Found out;
    const rz::zero::meta::Class& cls = vc::AutoGroup::metaClass();
    // The property is looked up once, before the loop. Each AutoGroup then costs two reflective
    // calls, one asking whether a value is present and one fetching it, plus the unboxing to the
    // 64-bit type.
    const rz::zero::meta::Property& p = MetaPackageQorvCommands::getInstance()->m_AutoGroup_numGroups;
    for (const ModelElement& e : model.getImpl()->elements())
        if (e && e->getMetaClass() == cls && e->hasPropertyValue(p, Tag::PUBLIC_ACCESS) &&
            e->getPropertyValue(p, Tag::PUBLIC_ACCESS).getValue<std::uint64_t>() == kWanted)
            out.push_back(e.getImpl());
    return out;
}

Found loopName(const Model& model) {
    Found out;
    const rz::zero::meta::Class& cls = vc::RenameEvent::metaClass();
    for (const ModelElement& e : model.getImpl()->elements())
        if (e && e->getMetaClass() == cls &&
            static_cast<vc::RenameEvent::Impl*>(e.getImpl())->getName() == kWantedName)
            out.push_back(e.getImpl());
    return out;
}

Found loopHolders(const Model& model, const Command& c) {
    Found out;
    const rz::zero::meta::Class& cls = vc::CompositeCommand::metaClass();
    // Searches from the composite's side by asking each one's list whether it contains `c`;
    // nothing is read from `c` about its holder.
    for (const ModelElement& e : model.getImpl()->elements())
        if (e && e->getMetaClass() == cls &&
            static_cast<vc::CompositeCommand::Impl*>(e.getImpl())->getCommands().contains(c))
            out.push_back(e.getImpl());
    return out;
}

// --- the queries ------------------------------------------------------------

q::AbstractQuery everyCommand(const Model& model) {
    // Every command in the world is of a concrete subclass, so the mode has to include subclasses.
    // The term added later must then narrow the five classes down to its own.
    return q::AbstractQuery(model, Command::metaClass(), q::SearchClassMatchMode::WITH_SUBCLASSES);
}

/// Times `find`, after checking once that it finds what `expected` found.
template <class F>
void measure(benchmark::State& state, const Found& expected, F find) {
    // `expected` was computed by the caller and this first `find` runs before the state loop, so
    // neither is timed. On a mismatch the function returns without entering the loop, and the run
    // is reported as an error.
    if (sorted(find()) != sorted(expected)) {
        state.SkipWithError("the query and the loop disagree");
        return;
    }
    std::size_t n = 0;
    for (auto _ : state) {
        Found r = find();
        n = r.size();
        benchmark::DoNotOptimize(r.data());
    }
    // The number of hits in the last iteration, which for the numGroups and name searches is 2,000
    // and for the holders 1.
    state.counters["found"] = static_cast<double>(n);
    // The inverted rate gives time per command in the model, not per hit or per class member: 2 ms
    // per iteration over 100,000 commands shows as 20 ns.
    state.counters["per_elem"] =
        benchmark::Counter(static_cast<double>(kCommands),
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_Loop_NumGroups(benchmark::State& state) {
    const World& w = World::get();
    measure(state, loopNumGroups(w.model), [&] { return loopNumGroups(w.model); });
}
BENCHMARK(BM_Loop_NumGroups)->Unit(benchmark::kMillisecond);

void BM_Loop_NumGroupsPrecollected(benchmark::State& state) {
    const World& w = World::get();
    std::vector<const ModelElement::Impl*> elements;
    // Filled before `measure`, so walking the model is left out of the timing; the lambda refers
    // to this local vector.
    for (const ModelElement& e : w.model.getImpl()->elements()) elements.push_back(e.getImpl());
    measure(state, loopNumGroups(w.model), [&] { return loopNumGroupsPrecollected(elements); });
}
BENCHMARK(BM_Loop_NumGroupsPrecollected)->Unit(benchmark::kMillisecond);

void BM_Loop_NumGroupsReflective(benchmark::State& state) {
    const World& w = World::get();
    measure(state, loopNumGroups(w.model), [&] { return loopNumGroupsReflective(w.model); });
}
BENCHMARK(BM_Loop_NumGroupsReflective)->Unit(benchmark::kMillisecond);

void BM_Query_NumGroupsStaticTerm(benchmark::State& state) {
    const World& w = World::get();
    // Building the query and its term happens once here; the timed part is execution and
    // collecting the hits.
    q::AbstractQuery query = everyCommand(w.model);
    query.where(vc::AutoGroup::numGroups() == kWanted);
    measure(state, loopNumGroups(w.model), [&] { return run(query); });
}
BENCHMARK(BM_Query_NumGroupsStaticTerm)->Unit(benchmark::kMillisecond);

void BM_Query_NumGroupsTermsObject(benchmark::State& state) {
    const World& w = World::get();
    // Unlike the static term's query, this one is bound to AutoGroup exactly, 20,000 of the
    // commands, so the two ratios differ in the searched class as well as in how the term is
    // written.
    q::AbstractQuery query(w.model, vc::AutoGroup::metaClass(), q::SearchClassMatchMode::EXACT);
    const vc::AutoGroup::Constrainables terms(
        vc::detail::QueryAndMode(query, q::SearchClassMatchMode::EXACT));
    query.where(terms.numGroups == kWanted);
    measure(state, loopNumGroups(w.model), [&] { return run(query); });
}
BENCHMARK(BM_Query_NumGroupsTermsObject)->Unit(benchmark::kMillisecond);

void BM_Loop_Name(benchmark::State& state) {
    const World& w = World::get();
    measure(state, loopName(w.model), [&] { return loopName(w.model); });
}
BENCHMARK(BM_Loop_Name)->Unit(benchmark::kMillisecond);

void BM_Query_NameStaticTerm(benchmark::State& state) {
    const World& w = World::get();
    q::AbstractQuery query = everyCommand(w.model);
    query.where(vc::RenameEvent::name() == kWantedName);
    measure(state, loopName(w.model), [&] { return run(query); });
}
BENCHMARK(BM_Query_NameStaticTerm)->Unit(benchmark::kMillisecond);

void BM_Loop_Holders(benchmark::State& state) {
    const World& w = World::get();
    measure(state, loopHolders(w.model, w.held), [&] { return loopHolders(w.model, w.held); });
}
BENCHMARK(BM_Loop_Holders)->Unit(benchmark::kMillisecond);

void BM_Query_HoldersRelationTerm(benchmark::State& state) {
    const World& w = World::get();
    q::AbstractQuery query = everyCommand(w.model);
    query.where(vc::CompositeCommand::commands().contains(w.held));
    measure(state, loopHolders(w.model, w.held), [&] { return run(query); });
}
BENCHMARK(BM_Query_HoldersRelationTerm)->Unit(benchmark::kMillisecond);

/// The console report, then each measurement's ratio to its baseline loop.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        // Aggregates and failed runs are left out, so a search that disagreed with its loop gets
        // no ratio. With repetitions, the last one overwrites the earlier times.
        for (const Run& r : runs)
            if (r.run_type == Run::RT_Iteration && !r.error_occurred)
                m_times[r.benchmark_name()] = r.GetAdjustedRealTime();
    }
    void Finalize() override {
        // These strings must equal the registered benchmark names. A renamed benchmark, or one
        // given arguments that extend its name, drops out of the table without a message.
        static const std::pair<const char*, const char*> pairs[] = {
            {"BM_Loop_NumGroupsPrecollected", "BM_Loop_NumGroups"},
            {"BM_Loop_NumGroupsReflective", "BM_Loop_NumGroups"},
            {"BM_Query_NumGroupsStaticTerm", "BM_Loop_NumGroups"},
            {"BM_Query_NumGroupsTermsObject", "BM_Loop_NumGroups"},
            {"BM_Query_NameStaticTerm", "BM_Loop_Name"},
            {"BM_Query_HoldersRelationTerm", "BM_Loop_Holders"},
        };
        std::printf("\nRatio to the hand-written loop:\n");
        for (const auto& [measured, baseline] : pairs) {
            // Either side may be absent when a filter selected only some benchmarks; that pair is
            // then skipped. Otherwise 6 ms against a 2 ms loop prints as 3.00.
            auto m = m_times.find(measured), b = m_times.find(baseline);
            if (m != m_times.end() && b != m_times.end() && b->second > 0)
                std::printf("  %-32s %6.2f x %s\n", measured, m->second / b->second, baseline);
        }
        ConsoleReporter::Finalize();
    }

private:
    // Real time per iteration by benchmark name, in each benchmark's own unit. The ratios hold
    // because all of them are registered in milliseconds.
    std::map<std::string, double> m_times;
};

}  // namespace

// Written out instead of using BENCHMARK_MAIN because the custom reporter has to be passed to the
// run. Initialize removes the flags it knows, so anything left over is reported and ends the
// program with 1.
int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
