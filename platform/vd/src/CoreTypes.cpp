#include "qorv/vd/CoreTypes.hpp"
#include "qorv/vd/MetaPackages.hpp"

namespace qorv::vd::modelHierarchy {

namespace {
std::uint64_t mix(std::uint64_t h, std::uint64_t v) noexcept {
    return h ^ (v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2));
}
std::uint64_t hashText(const std::u16string& s) noexcept { return std::hash<std::u16string>{}(s); }
}  // namespace

std::uint64_t hashValue(const SubsystemParams& p) noexcept {
    std::uint64_t h = mix(p.treatAsAtomic, p.isVirtual);
    h = mix(h, static_cast<std::uint32_t>(p.sampleTime));
    h = mix(h, hashText(p.name));
    return mix(h, hashText(p.description));
}
std::uint64_t hashValue(const ModelBlockParams& p) noexcept {
    return mix(p.normalMode, static_cast<std::uint32_t>(p.instanceCount));
}
std::uint64_t hashValue(const AnonymousBlockParams& p) noexcept { return mix(0, hashText(p.label)); }

}  // namespace qorv::vd::modelHierarchy

using namespace rz::zero;
using namespace rz::zero::meta;


MetaPackageQorv_vd* MetaPackageQorv_vd::getInstance() {
    static MetaPackageQorv_vd* instance = new MetaPackageQorv_vd();
    return instance;
}

MetaPackageQorv_vd::MetaPackageQorv_vd() {
    m_root = buildPackage(std::u16string(qorv::vd::kSchemaUriPrefix) + kUriPath, {u"qorv", u"vd", u"core"}, [&](const Package& core) {
        m_ConnectionSpec = createEnumeration(core, u"qorv.vd.core.ConnectionSpec",
                                    {{u"Direct", 0}, {u"Auto", 1}, {u"Orthogonal", 2}, {u"Curved", 3}});
        m_EventScope = createEnumeration(core, u"qorv.vd.core.EventScope", {{u"Local", 0}, {u"Scoped", 1}, {u"Global", 2}});
    });
}

MetaPackageQorv_vd_modelHierarchy* MetaPackageQorv_vd_modelHierarchy::getInstance() {
    static MetaPackageQorv_vd_modelHierarchy* instance = new MetaPackageQorv_vd_modelHierarchy();
    return instance;
}

MetaPackageQorv_vd_modelHierarchy::MetaPackageQorv_vd_modelHierarchy() {
    m_root = buildPackage(std::u16string(qorv::vd::kSchemaUriPrefix) + kUriPath, {u"qorv", u"vd", u"modelHierarchy"},
                          [&](const Package& mh) {
                              m_SubsystemParams = createStructType(mh, u"qorv.vd.modelHierarchy.SubsystemParams");
                              m_ModelBlockParams = createStructType(mh, u"qorv.vd.modelHierarchy.ModelBlockParams");
                              m_AnonymousBlockParams =
                                  createStructType(mh, u"qorv.vd.modelHierarchy.AnonymousBlockParams");
                          });
}
