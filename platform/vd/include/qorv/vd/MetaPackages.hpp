// Meta-packages of the core diagram packages: qorv.vd (the enumerations) and the
// model hierarchy package (the parameter structs). Each registers its root
// package in the meta registry on first use.
#pragma once

#include "rz/meta/Meta.hpp"

namespace qorv::vd {

/// Host and path prefix of every schema URI of the diagram packages.
inline constexpr const char16_t* kSchemaUriPrefix = u"http://schemas.qorv.vd";

}  // namespace qorv::vd

class MetaPackageQorv_vd : public rz::zero::meta::AbstractMetaPackage {
public:
    static MetaPackageQorv_vd* getInstance();
    static constexpr const char16_t* kUriPath = u"/rz0/qorv_vd/T5520q_202106150630";

    rz::zero::meta::Package m_root;
    rz::zero::meta::EnumerationType m_ConnectionSpec;
    rz::zero::meta::EnumerationType m_EventScope;

private:
    friend MetaPackageQorv_vd* rz::zero::meta::registrySingleton<MetaPackageQorv_vd>();
    MetaPackageQorv_vd();
};

class MetaPackageQorv_vd_modelHierarchy : public rz::zero::meta::AbstractMetaPackage {
public:
    static MetaPackageQorv_vd_modelHierarchy* getInstance();
    static constexpr const char16_t* kUriPath = u"/rz0/qorv_vd_modelHierarchy/T5517q_1804041552";

    rz::zero::meta::Package m_root;
    rz::zero::meta::StructType m_SubsystemParams;
    rz::zero::meta::StructType m_ModelBlockParams;
    rz::zero::meta::StructType m_AnonymousBlockParams;

    /// Member properties of the structs, by which a reflective struct value
    /// (rz::zero::ReflectiveDataType) names its members. Integer members are
    /// boxed as UInteger8 (std::uint8_t) or Integer32 (std::int32_t).
    rz::zero::meta::Property m_SubsystemParams_treatAsAtomic;
    rz::zero::meta::Property m_SubsystemParams_isVirtual;
    rz::zero::meta::Property m_SubsystemParams_sampleTime;
    rz::zero::meta::Property m_SubsystemParams_name;
    rz::zero::meta::Property m_SubsystemParams_description;
    rz::zero::meta::Property m_ModelBlockParams_normalMode;
    rz::zero::meta::Property m_ModelBlockParams_instanceCount;
    rz::zero::meta::Property m_AnonymousBlockParams_label;

private:
    friend MetaPackageQorv_vd_modelHierarchy*
    rz::zero::meta::registrySingleton<MetaPackageQorv_vd_modelHierarchy>();
    MetaPackageQorv_vd_modelHierarchy();
};
