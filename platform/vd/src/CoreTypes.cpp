/*
 * Hashes the parameter structs, builds the two meta-packages that describe the enumerations and
 * structs, and converts reflective struct values into boxed native ones. The constructor of the
 * model hierarchy package creates the struct types and member properties, then registers one
 * converter per struct. A converter later fetches the package singleton, reads each member by its
 * property handle and boxes the filled struct under its meta type. The C++ structs, the property
 * rows and the converters therefore have to change together.
 */
#include "qorv/vd/CoreTypes.hpp"
#include "qorv/vd/BoxedTypes.hpp"
#include "qorv/vd/MetaPackages.hpp"
#include "rz/Error.hpp"
#include "rz/ReflectiveDataType.hpp"

namespace qorv::vd::modelHierarchy {

namespace {
// Folds v into h with wrapping unsigned arithmetic. Only h is shifted, so order matters: mix(0, 1)
// ends in 7c16, while mix(1, 0) ends in 7c54.
std::uint64_t mix(std::uint64_t h, std::uint64_t v) noexcept {
    return h ^ (v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2));
}
// The standard promises equal std::hash results only within one run of a program, so these hashes
// must not be stored or compared across runs.
std::uint64_t hashText(const std::u16string& s) noexcept { return std::hash<std::u16string>{}(s); }
}  // namespace

std::uint64_t hashValue(const SubsystemParams& p) noexcept {
    std::uint64_t h = mix(p.treatAsAtomic, p.isVirtual);
    // Going through std::uint32_t avoids sign extension: a sampleTime of -1 enters as 0xffffffff,
    // not as 64 set bits.
    h = mix(h, static_cast<std::uint32_t>(p.sampleTime));
    h = mix(h, hashText(p.name));
    return mix(h, hashText(p.description));
}
std::uint64_t hashValue(const ModelBlockParams& p) noexcept {
    return mix(p.normalMode, static_cast<std::uint32_t>(p.instanceCount));
}
std::uint64_t hashValue(const AnonymousBlockParams& p) noexcept { return mix(0, hashText(p.label)); }

}  // namespace qorv::vd::modelHierarchy

namespace rz::zero {
// These lines pair with the extern declarations in BoxedTypes.hpp; a struct added there needs its
// instantiation here.
RZ_VALUE_FUNCTIONS_INSTANTIATE(qorv::vd::modelHierarchy::SubsystemParams)
RZ_VALUE_FUNCTIONS_INSTANTIATE(qorv::vd::modelHierarchy::ModelBlockParams)
RZ_VALUE_FUNCTIONS_INSTANTIATE(qorv::vd::modelHierarchy::AnonymousBlockParams)
}  // namespace rz::zero

using namespace rz::zero;
using namespace rz::zero::meta;

MetaPackageQorv_vd* MetaPackageQorv_vd::getInstance() {
    return rz::zero::meta::registrySingleton<MetaPackageQorv_vd>();
}

MetaPackageQorv_vd::MetaPackageQorv_vd() {
    m_root = buildPackage(std::u16string(qorv::vd::kSchemaUriPrefix) + kUriPath, {u"qorv", u"vd", u"core"},
                          [&](const Package& core) {
                              // The names and numbers repeat ConnectionSpec in CoreTypes.hpp by
                              // hand, as those below repeat EventScope, so a new or renumbered
                              // enumerator has to be changed in both places.
                              m_ConnectionSpec = createEnumeration(
                                  core, u"qorv.vd.core.ConnectionSpec",
                                  {{u"Direct", 0}, {u"Auto", 1}, {u"Orthogonal", 2}, {u"Curved", 3}});
                              m_EventScope =
                                  createEnumeration(core, u"qorv.vd.core.EventScope",
                                                    {{u"Local", 0}, {u"Scoped", 1}, {u"Global", 2}});
                          });
}

MetaPackageQorv_vd_modelHierarchy* MetaPackageQorv_vd_modelHierarchy::getInstance() {
    return rz::zero::meta::registrySingleton<MetaPackageQorv_vd_modelHierarchy>();
}

namespace {

using qorv::vd::modelHierarchy::AnonymousBlockParams;
using qorv::vd::modelHierarchy::ModelBlockParams;
using qorv::vd::modelHierarchy::SubsystemParams;

/// The value of one member of a reflective struct value: the default when the
/// member was not set or is empty; a value of another type is refused.
template <class T>
T member(const ReflectiveDataType& v, const Property& p, const char16_t* typeName) {
    const Value* m = p ? v.getMember(p) : nullptr;
    // An unset, empty or payload-free member ends here, before the type check, so its type is not
    // examined.
    if (!m || m->getCount() == 0 || !m->hasPayload()) return T{};
    const Type expected = MetaRegistry::getInstance()->getType(typeName);
    // A count other than 1 is refused as well, even when the type matches. The error names the
    // type found, or an empty string when that type has no implementation.
    if (m->getCount() != 1 || m->getType() != expected)
        rz::zero::detail::raise("CannotCastIncompatibleTypes",
                                {m->getType().getImpl() ? m->getType().getImpl()->getQualifiedName() : u""});
    // The cast relies on the check above and on the caller pairing T with typeName, such as
    // std::int32_t with "Integer32"; nothing here compares those two.
    return *static_cast<const T*>(m->getPayload());
}

// Moves s to the heap and passes the pointer with the delete, clone, compare and hash functions
// for S. The type given must be the one that describes S, since the two are not checked against
// each other.
template <class S>
Value boxStruct(const Type& type, S s) {
    return Value(ValueMeta(type, 1), new S(std::move(s)), &Value::genericDeleter<S>, &Value::genericCloner<S>,
                 &Value::genericComparator<S>, &Value::genericHasher<S>);
}

// A value that sets just sampleTime to 5 becomes 0, 0, 5 and two empty strings. Unset members are
// assigned T{}, so a different default initialiser in the struct would be overwritten here.
Value convertSubsystemParams(const ReflectiveDataType& v) {
    auto* mp = MetaPackageQorv_vd_modelHierarchy::getInstance();
    SubsystemParams s;
    s.treatAsAtomic = member<std::uint8_t>(v, mp->m_SubsystemParams_treatAsAtomic, u"UInteger8");
    s.isVirtual = member<std::uint8_t>(v, mp->m_SubsystemParams_isVirtual, u"UInteger8");
    s.sampleTime = member<std::int32_t>(v, mp->m_SubsystemParams_sampleTime, u"Integer32");
    s.name = member<std::u16string>(v, mp->m_SubsystemParams_name, u"String");
    s.description = member<std::u16string>(v, mp->m_SubsystemParams_description, u"String");
    return boxStruct(mp->m_SubsystemParams, std::move(s));
}

Value convertModelBlockParams(const ReflectiveDataType& v) {
    auto* mp = MetaPackageQorv_vd_modelHierarchy::getInstance();
    ModelBlockParams s;
    s.normalMode = member<std::uint8_t>(v, mp->m_ModelBlockParams_normalMode, u"UInteger8");
    s.instanceCount = member<std::int32_t>(v, mp->m_ModelBlockParams_instanceCount, u"Integer32");
    return boxStruct(mp->m_ModelBlockParams, std::move(s));
}

Value convertAnonymousBlockParams(const ReflectiveDataType& v) {
    auto* mp = MetaPackageQorv_vd_modelHierarchy::getInstance();
    AnonymousBlockParams s;
    s.label = member<std::u16string>(v, mp->m_AnonymousBlockParams_label, u"String");
    return boxStruct(mp->m_AnonymousBlockParams, std::move(s));
}

}  // namespace

// Handles are filled in order: struct types, then member properties, then converters, which are
// registered under the finished type handles.
MetaPackageQorv_vd_modelHierarchy::MetaPackageQorv_vd_modelHierarchy() {
    MetaRegistry* r = MetaRegistry::getInstance();
    m_root = buildPackage(
        std::u16string(qorv::vd::kSchemaUriPrefix) + kUriPath, {u"qorv", u"vd", u"modelHierarchy"},
        [&](const Package& mh) {
            m_SubsystemParams = createStructType(mh, u"qorv.vd.modelHierarchy.SubsystemParams");
            m_ModelBlockParams = createStructType(mh, u"qorv.vd.modelHierarchy.ModelBlockParams");
            m_AnonymousBlockParams = createStructType(mh, u"qorv.vd.modelHierarchy.AnonymousBlockParams");
            struct Row {
                Property* member;
                const char16_t* name;
                const char16_t* type;
                const char* uuid;
            };
            // Each type name must match the one the converter passes to member() for that
            // property; otherwise a correctly typed value would be refused on conversion. Each row
            // also carries its own UUID, so a new row needs one not used above.
            const Row rows[] = {
                {&m_SubsystemParams_treatAsAtomic, u"treatAsAtomic", u"UInteger8",
                 "5b0e8f3a-1c2d-3e4f-8a9b-0c1d2e3f4a51"},
                {&m_SubsystemParams_isVirtual, u"isVirtual", u"UInteger8",
                 "5b0e8f3a-1c2d-3e4f-8a9b-0c1d2e3f4a52"},
                {&m_SubsystemParams_sampleTime, u"sampleTime", u"Integer32",
                 "5b0e8f3a-1c2d-3e4f-8a9b-0c1d2e3f4a53"},
                {&m_SubsystemParams_name, u"name", u"String", "5b0e8f3a-1c2d-3e4f-8a9b-0c1d2e3f4a54"},
                {&m_SubsystemParams_description, u"description", u"String",
                 "5b0e8f3a-1c2d-3e4f-8a9b-0c1d2e3f4a55"},
                {&m_ModelBlockParams_normalMode, u"normalMode", u"UInteger8",
                 "5b0e8f3a-1c2d-3e4f-8a9b-0c1d2e3f4a56"},
                {&m_ModelBlockParams_instanceCount, u"instanceCount", u"Integer32",
                 "5b0e8f3a-1c2d-3e4f-8a9b-0c1d2e3f4a57"},
                {&m_AnonymousBlockParams_label, u"label", u"String", "5b0e8f3a-1c2d-3e4f-8a9b-0c1d2e3f4a58"},
            };
            for (const Row& row : rows) {
                *row.member = createProperty(row.name, ValueFlags::Single, false, row.uuid);
                // The type is set through the handle, so the property has to be created and stored
                // first.
                row.member->getImpl()->setType(r->getType(row.type));
            }
        });
    // Registration follows buildPackage because its callback assigns the type handles used as keys
    // here.
    ReflectiveDataType::registerConverter(m_SubsystemParams, &convertSubsystemParams);
    ReflectiveDataType::registerConverter(m_ModelBlockParams, &convertModelBlockParams);
    ReflectiveDataType::registerConverter(m_AnonymousBlockParams, &convertAnonymousBlockParams);
}
