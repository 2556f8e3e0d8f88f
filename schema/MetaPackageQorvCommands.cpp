#include "schema/MetaPackageQorvCommands.hpp"

#include "diagram/editor/command/MetaPackageDiagramRegistry.hpp"
#include "qorv/vd/MetaPackages.hpp"
#include "schema/SchemaHandles.gen.hpp"
#include "schema/SchemaTable.hpp"
#include "schema/errors/Messages.hpp"

#include <boost/uuid/string_generator.hpp>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <tuple>
#include <utility>
#include <vector>

using namespace rz::zero;
using namespace rz::zero::meta;

std::u16string MetaPackageQorvCommands::rootUri() {
    return std::u16string(qorv::vd::kSchemaUriPrefix) + u"/rz0/QorvCommands/19700101";
}

namespace {

/// The URI paths of the imported packages, in import order.
constexpr const char16_t* kImportedPaths[] = {MetaPackageQorv_vd::kUriPath,
                                              MetaPackageQorv_vd_modelHierarchy::kUriPath,
                                              MetaPackageDiagramRegistry::kUriPath};

}  // namespace

std::u16string MetaPackageQorvCommands::importedUri(int i) {
    return std::u16string(qorv::vd::kSchemaUriPrefix) + kImportedPaths[i];
}

MetaPackageQorvCommands* MetaPackageQorvCommands::getInstance() {
    // The registry's lock before the one-time guard of the static, as every
    // package that builds into the registry takes them: a package importing
    // this one holds the lock when it asks for the schema, and must not find
    // the guard held by a thread that waits for the lock. A throwing build
    // leaves the static uninitialised, so the next call builds again; the
    // new-expression frees the object whose constructor threw.
    // The build runs transactions of its own (the removal of an earlier root
    // package is committed before the build begins), so it is not wrapped in
    // one as the framework's registrySingleton wraps a package.
    static std::atomic<MetaPackageQorvCommands*> built{nullptr};
    if (MetaPackageQorvCommands* p = built.load(std::memory_order_acquire)) return p;
    MetaRegistry* registry = MetaRegistry::getInstance();
    std::lock_guard<std::recursive_mutex> lock(registry->getMutex());
    static MetaPackageQorvCommands* const instance = new MetaPackageQorvCommands();
    built.store(instance, std::memory_order_release);
    return instance;
}

MetaPackageQorvCommands::MetaPackageQorvCommands() {
    try {
        initialize();
    } catch (...) {
        releaseAll();
        throw;
    }
}

namespace {

template <std::size_t... I>
void releaseFromLast(MetaPackageQorvCommands& mp, std::index_sequence<I...>) noexcept {
    constexpr std::size_t last = sizeof...(I) - 1;
    ((mp.*std::get<last - I>(schema::kHandleTable)).reset(), ...);
}

}  // namespace

void MetaPackageQorvCommands::releaseAll() noexcept {
    releaseFromLast(*this, std::make_index_sequence<std::tuple_size_v<decltype(schema::kHandleTable)>>{});
}

namespace {

/// Replaces the whole content of the root package's imported URIs inside one
/// change bracket of the sequence. A unique sequence keeps only the first of
/// equal URIs; the sequence's own assign() would open a second bracket.
void replaceImportedUris(StringSequence& imports) {
    std::vector<std::u16string> next;
    for (int i = 0; i < static_cast<int>(std::size(kImportedPaths)); ++i) {
        std::u16string uri = MetaPackageQorvCommands::importedUri(i);
        if (!imports.isUnique() || std::find(next.begin(), next.end(), uri) == next.end())
            next.push_back(std::move(uri));
    }
    AbstractOwnedCollection::Operation op(imports);
    imports.modifying();
    imports.m_values.swap(next);
    op.commit();
}

}  // namespace

void MetaPackageQorvCommands::initialize() {
    MetaRegistry* registry = MetaRegistry::getInstance();
    std::unique_lock<std::recursive_mutex> lock(registry->getMutex());
    Model model = registry->getModel();
    Model::Thawer thaw = registry->getFreezer().thaw();

    MetaPackageQorv_vd::getInstance();
    MetaPackageQorv_vd_modelHierarchy::getInstance();
    MetaPackageDiagramRegistry::getInstance();
    PropertySerializerRegistry* serializers = PropertySerializerRegistry::getInstance();

    const boost::uuids::uuid rootUuid = boost::uuids::string_generator()(kRootUuid);
    ModelElement earlier = model.getImpl()->findElement(rootUuid, FindElementBehavior::ValidOnly);
    if (earlier) {
        Transaction replace = model.getImpl()->beginTransaction(true);
        {
            Package old(earlier);
            unregisterRootPackage(old.getImpl()->getUri());
        }
        earlier.getImpl()->destroy();
        replace.commit();
    }

    Transaction build = model.getImpl()->beginTransaction(true);
    m_root = Package::create(model, rootUuid);
    m_root.getImpl()->setName(u"");
    m_root.getImpl()->setUri(rootUri());
    replaceImportedUris(m_root.getImpl()->getImportedPackageURIsMutable());
    instantiate_qorv(registry);
    instantiate_qorv_vd(registry);
    instantiate_qorv_vd_command(registry);
    instantiate_qorv_vd_command_test(registry);
    weave_qorv(registry, serializers);
    weave_qorv_vd(registry, serializers);
    weave_qorv_vd_command(registry, serializers);
    weave_qorv_vd_command_test(registry, serializers);
    build.commit();
    registerRootPackage(m_root);
}

// ---------------------------------------------------------------------------
// Instantiate steps.

namespace {

/// Lock, model reference and thaw of one instantiate step; the lock is taken
/// again on the thread that already holds it for the build.
using StepScope = RegistryBuildScope;

std::u16string subUri(const char16_t* dotted) { return MetaPackageQorvCommands::rootUri() + u"/" + dotted; }

}  // namespace

void MetaPackageQorvCommands::instantiate_qorv(MetaRegistry* registry) {
    StepScope scope(registry);
    m_qorv = createPackage(u"qorv", subUri(u"qorv"));
}

void MetaPackageQorvCommands::instantiate_qorv_vd(MetaRegistry* registry) {
    StepScope scope(registry);
    m_qorv_vd = createPackage(u"vd", subUri(u"qorv.vd"));
}

void MetaPackageQorvCommands::instantiate_qorv_vd_command(MetaRegistry* registry) {
    StepScope scope(registry);
    m_qorv_vd_command = createPackage(u"command", subUri(u"qorv.vd.command"));
    for (const schema::ClassRow& row : schema::kCommandClasses) schema::instantiateClass(*this, row);
    m_UInteger64 = registry->getPrimitiveType(u"UInteger64");
    if (!m_UInteger64) reportException(rz0::messages::NoSuchType(u"UInteger64"));
}

void MetaPackageQorvCommands::instantiate_qorv_vd_command_test(MetaRegistry* registry) {
    StepScope scope(registry);
    m_qorv_vd_command_test = createPackage(u"test", subUri(u"qorv.vd.command.test"));
    for (const schema::ClassRow& row : schema::kTestClasses) schema::instantiateClass(*this, row);
}

// ---------------------------------------------------------------------------
// Weave steps.

void MetaPackageQorvCommands::weave_qorv(MetaRegistry*, PropertySerializerRegistry*) {
    m_qorv.getImpl()->setParentPackage(m_root);
}

void MetaPackageQorvCommands::weave_qorv_vd(MetaRegistry*, PropertySerializerRegistry*) {
    m_qorv_vd.getImpl()->setParentPackage(m_qorv);
}

void MetaPackageQorvCommands::weave_qorv_vd_command(MetaRegistry* registry, PropertySerializerRegistry*) {
    m_qorv_vd_command.getImpl()->setParentPackage(m_qorv_vd);
    for (const schema::ClassRow& row : schema::kCommandClasses)
        schema::weaveClass(*this, *registry, row, m_qorv_vd_command);
}

void MetaPackageQorvCommands::weave_qorv_vd_command_test(MetaRegistry* registry,
                                                         PropertySerializerRegistry*) {
    m_qorv_vd_command_test.getImpl()->setParentPackage(m_qorv_vd_command);
    for (const schema::ClassRow& row : schema::kTestClasses)
        schema::weaveClass(*this, *registry, row, m_qorv_vd_command_test);
}
