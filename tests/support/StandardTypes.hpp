// The framework's four global primitive type handles as the tests drive them,
// and a host's replacement of a primitive type in the meta registry.
#pragma once

#include "rz/Model.hpp"
#include "rz/meta/Meta.hpp"

#include <gtest/gtest.h>

#include <string>

namespace vdtest {

/// One global handle and the registry name it caches.
struct StandardHandle {
    const char* label;
    rz::zero::meta::PrimitiveType* handle;
    const char16_t* name;
};

inline const StandardHandle kStandardHandles[] = {
    {"UInteger64", &rz::zero::meta::StandardTypes::uinteger64Meta, u"UInteger64"},
    {"UUID", &rz::zero::meta::StandardTypes::uuidMeta, u"UUID"},
    {"String", &rz::zero::meta::StandardTypes::stringMeta, u"String"},
    {"Boolean", &rz::zero::meta::StandardTypes::booleanMeta, u"Boolean"},
};

inline std::string standardHandleName(const testing::TestParamInfo<StandardHandle>& info) {
    return info.param.label;
}

/// Destroys the registry's primitive type `name`, as a host that rebuilds its
/// types does, and with `replace` puts a new type of that name in its place
/// (answered; empty without `replace`). The registry keeps no history of the
/// change; with `replace` it keeps nothing of the old type at all, so only the
/// holders the type had besides the registry still hold it.
inline rz::zero::meta::PrimitiveType destroyPrimitiveType(const char16_t* name, bool replace) {
    namespace meta = rz::zero::meta;
    meta::MetaRegistry* registry = meta::MetaRegistry::getInstance();
    meta::RegistryBuildScope scope(registry);
    meta::PrimitiveType fresh;
    {
        rz::zero::Transaction t = registry->getModel()->beginTransaction(true);
        registry->getPrimitiveType(name)->destroy();
        if (replace) {
            fresh = meta::PrimitiveType(new meta::PrimitiveType::Impl(
                registry->getModel(), rz::zero::ElementImpl::generateNewUuid(), name));
            fresh->notifyCreated();
            // Indexing a type of the name also drops the destroyed one from the index.
            registry->indexType(fresh);
        }
        t.commit();
    }
    registry->getModel()->forgetHistory();
    return fresh;
}

}  // namespace vdtest
