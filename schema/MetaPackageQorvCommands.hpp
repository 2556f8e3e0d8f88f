// The meta-package of qorv.vd.command: a process-wide singleton that builds the
// package's reflective schema on first use and then holds a counted handle to
// every package, class and property of it. Element code reads its meta-class
// and property handles here.
#pragma once

#include "rz/meta/Meta.hpp"
#include "schema/Export.hpp"

#include <string>

class QORV_VD_COMMAND_API MetaPackageQorvCommands : public rz::zero::meta::AbstractMetaPackage {
public:
    /// The singleton, built on the first call under the meta registry's lock
    /// (taken before the static's one-time guard). After the build this takes
    /// no lock and allocates nothing. A failed build throws; the next call retries.
    static MetaPackageQorvCommands* getInstance();

    MetaPackageQorvCommands();
    MetaPackageQorvCommands(const MetaPackageQorvCommands&) = delete;
    MetaPackageQorvCommands& operator=(const MetaPackageQorvCommands&) = delete;

    /// The build sequence: lock, thaw, imported packages, replacement of an
    /// earlier root package, then one transaction of instantiate and weave steps.
    void initialize();

    void instantiate_qorv(rz::zero::meta::MetaRegistry* registry);
    void instantiate_qorv_vd(rz::zero::meta::MetaRegistry* registry);
    void instantiate_qorv_vd_command(rz::zero::meta::MetaRegistry* registry);
    void instantiate_qorv_vd_command_test(rz::zero::meta::MetaRegistry* registry);

    void weave_qorv(rz::zero::meta::MetaRegistry* registry,
                    rz::zero::meta::PropertySerializerRegistry* serializers);
    void weave_qorv_vd(rz::zero::meta::MetaRegistry* registry,
                       rz::zero::meta::PropertySerializerRegistry* serializers);
    void weave_qorv_vd_command(rz::zero::meta::MetaRegistry* registry,
                               rz::zero::meta::PropertySerializerRegistry* serializers);
    void weave_qorv_vd_command_test(rz::zero::meta::MetaRegistry* registry,
                                    rz::zero::meta::PropertySerializerRegistry* serializers);

    /// The root package's UUID text, and the root URI and its imports.
    static const char* const kRootUuid;
    static std::u16string rootUri();
    static std::u16string importedUri(int i);

#include "schema/SchemaMembers.gen.inc"

private:
    /// Releases every member from the last entry to the first.
    void releaseAll() noexcept;
};
