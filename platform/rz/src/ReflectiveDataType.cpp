/*
 * Holds a data type's value as a list of property and value pairs, and turns it into the type's
 * non-reflective value through a converter. Converters sit in one mutex-guarded table shared by
 * all instances, so registerConverter must have run for a type before toNonReflectiveDataTypeValue
 * is called on it.
 */
#include "rz/ReflectiveDataType.hpp"

#include "rz/Error.hpp"
#include "rz/meta/Meta.hpp"

#include <mutex>
#include <unordered_map>

namespace rz::zero {

namespace {
std::mutex& converterMutex() {
    static std::mutex m;
    return m;
}
// Keyed by the data type's implementation; a counted handle keeps the key alive.
std::unordered_map<const meta::Type::Impl*, std::pair<meta::Type, ReflectiveDataType::Converter>>&
converters() {
    // Allocated once and not deleted, so the table stays usable while other statics are destroyed
    // at exit.
    static auto* table = new std::unordered_map<const meta::Type::Impl*,
                                                std::pair<meta::Type, ReflectiveDataType::Converter>>();
    return *table;
}
}  // namespace

// Replacing in place keeps each property in the list once, which operator== relies on when it
// compares sizes and then looks up one side's members.
void ReflectiveDataType::setMember(const meta::Property& member, Value value) {
    for (auto& [p, v] : m_members)
        if (p == member) {
            v = std::move(value);
            return;
        }
    m_members.emplace_back(member, std::move(value));
}

const Value* ReflectiveDataType::getMember(const meta::Property& member) const noexcept {
    for (const auto& [p, v] : m_members)
        if (p == member) return &v;
    return nullptr;
}

Value ReflectiveDataType::toNonReflectiveDataTypeValue() const {
    Converter convert = nullptr;
    {
        // The lock covers the lookup alone. The converter is copied out and runs unlocked, so it
        // may use the table itself without deadlock.
        std::lock_guard lock(converterMutex());
        auto it = converters().find(m_type.getImpl());
        if (it != converters().end()) convert = it->second.second;
    }
    if (!convert)
        detail::raise("NoDataTypeConversion",
                      {m_type.getImpl() ? m_type.getImpl()->getQualifiedName() : std::u16string()});
    return convert(*this);
}

void ReflectiveDataType::registerConverter(const meta::Type& dataType, Converter converter) {
    std::lock_guard lock(converterMutex());
    // Types that are gone (their package's build rolled back) convert nothing
    // any more; their entries would only keep them alive.
    std::erase_if(converters(), [](const auto& entry) { return !entry.second.first; });
    // Registering a type again replaces its converter.
    converters()[dataType.getImpl()] = {dataType, converter};
}

bool operator==(const ReflectiveDataType& a, const ReflectiveDataType& b) {
    if (a.m_type != b.m_type || a.m_members.size() != b.m_members.size()) return false;
    for (const auto& [p, v] : a.m_members) {
        const Value* other = b.getMember(p);
        if (!other || !v.equals(*other)) return false;
    }
    return true;
}

std::uint64_t ReflectiveDataType::hash() const noexcept {
    // Order-independent, so that equal values hash alike whatever order the
    // members were set in.
    std::uint64_t h = reinterpret_cast<std::uintptr_t>(m_type.getImpl());
    // Sums commute: member hashes 2 and 3 add five times the constant in either order, modulo
    // 2^64. Properties don't enter, so operator== must tell swapped values apart.
    for (const auto& [p, v] : m_members) h += v.hash() * 0x9e3779b97f4a7c15ULL;
    return h;
}

RZ_VALUE_FUNCTIONS_INSTANTIATE(ReflectiveDataType)

Value ReflectiveDataType::box() const {
    // The Value owns a heap copy, so a later setMember here doesn't reach it.
    Value v(ValueMeta(m_type, 1), new ReflectiveDataType(*this), &Value::genericDeleter<ReflectiveDataType>,
            &Value::genericCloner<ReflectiveDataType>, &Value::genericComparator<ReflectiveDataType>,
            &Value::genericHasher<ReflectiveDataType>);
    v.getMeta().setReflective(true);
    return v;
}

}  // namespace rz::zero
