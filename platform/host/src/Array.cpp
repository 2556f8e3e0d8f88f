// Host arrays and the host-object array functions.
#include "host/Array.hpp"

#include "foundation/i18n.hpp"

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <numeric>
#include <stdexcept>

namespace {
// Raised by the hqArray constructor and lowered by its destructor, so nested field arrays and
// underlying arrays count as well as the outermost one.
std::atomic<long> g_liveArrays{0};

const char* builtinName(int classId) {
    switch (classId) {
        case hqStructClass:
            return "struct";
        case hqLogicalClass:
            return "logical";
        case hqCharClass:
            return "char";
        case hqDoubleClass:
            return "double";
        case hqInt32Class:
            return "int32";
        case hqUInt64Class:
            return "uint64";
        default:
            return "";
    }
}

// Shapes a character array from its length: three characters give 1 by 3, while empty text gives 0
// by 0 rather than 1 by 0.
std::vector<std::size_t> rowOf(std::size_t n) {
    return n == 0 ? std::vector<std::size_t>{0, 0} : std::vector<std::size_t>{1, n};
}
}  // namespace

// Gives the free functions below access to hqArray's constructor and private members. The
// accessors return references so that an array can be filled after it is made; whoever fills it
// must keep the dimensions, field table and object list in agreement.
struct hqArrayAccess {
    static hqArray* make(int classId, std::vector<std::size_t> dims, std::string className) {
        return new hqArray(classId, std::move(dims), std::move(className));
    }
    static hqArray* chars(std::u16string text) {
        std::unique_ptr<hqArray, void (*)(hqArray*)> a(make(hqCharClass, rowOf(text.size()), "char"),
                                                       &hqDestroyArray);
        // Moved only after the array exists, because the dimensions were taken from the text's
        // length.
        a->m_chars = std::move(text);
        return a.release();
    }
    static void destroy(hqArray* a) noexcept { delete a; }
    static std::vector<xobs::XOBInterface*>& objects(hqArray* a) { return a->m_objects; }
    static std::vector<hqArray*>& fields(hqArray* a) { return a->m_fields; }
    static std::vector<std::string>& fieldNames(hqArray* a) { return a->m_fieldNames; }
    static hqArray*& underlying(hqArray* a) { return a->m_underlying; }
    static std::u16string& charsOf(hqArray* a) { return a->m_chars; }
};

using Owned = std::unique_ptr<hqArray, void (*)(hqArray*)>;
// Guards an array while it is being filled: if a later step throws, the array and whatever it
// already holds are freed. Success ends with release(), which passes ownership to the caller.
static Owned own(hqArray* a) { return Owned(a, &hqDestroyArray); }

hqArray::hqArray(int classId, std::vector<std::size_t> dims, std::string className)
    : m_classId(classId), m_dims(std::move(dims)), m_className(std::move(className)) {
    g_liveArrays.fetch_add(1, std::memory_order_relaxed);
}

// An array owns its field values and its underlying array, and holds one reference on each object.
// Destroying a field runs this destructor again for the nested array; unset fields are null, which
// delete ignores.
hqArray::~hqArray() {
    for (hqArray* f : m_fields) hqDestroyArray(f);
    for (xobs::XOBInterface* o : m_objects)
        if (o) o->release();
    hqDestroyArray(m_underlying);
    g_liveArrays.fetch_sub(1, std::memory_order_relaxed);
}

// Multiplies the dimensions, so {2, 3} gives 6 and {1, 0} gives 0. Without the first test an array
// with no dimensions would yield the empty product, 1.
std::size_t hqArray::elementCount() const noexcept {
    if (m_dims.empty()) return 0;
    return std::accumulate(m_dims.begin(), m_dims.end(), std::size_t{1}, std::multiplies<>());
}

// Fields are stored element by element. With three field names, the second name of element 2 sits
// at 2 * 3 + 1 = 7. A null result can mean an unknown name, an index past the end or a field that
// was not set.
const hqArray* hqArray::field(std::size_t index, std::string_view name) const noexcept {
    auto it = std::find(m_fieldNames.begin(), m_fieldNames.end(), name);
    if (it == m_fieldNames.end() || index >= elementCount()) return nullptr;
    return m_fields[index * m_fieldNames.size() + static_cast<std::size_t>(it - m_fieldNames.begin())];
}

// Takes ownership of value at once, so it is freed even when the class or index is rejected. The
// value must not already belong to another array or slot.
void hqArray::setField(std::size_t index, std::string_view name, hqArray* value) {
    Owned owned = own(value);
    if (m_classId != hqStructClass || index >= elementCount()) throw std::out_of_range("hqArray::setField");
    auto it = std::find(m_fieldNames.begin(), m_fieldNames.end(), name);
    std::size_t f = static_cast<std::size_t>(it - m_fieldNames.begin());
    if (it == m_fieldNames.end()) {
        // Widen every element by one unset field; built aside, then swapped in.
        const std::size_t n = elementCount(), width = m_fieldNames.size();
        // With two elements and fields a and b, the row a0 b0 a1 b1 becomes a0 b0 null a1 b1 null
        // when c is added. Names and values change only after the new row is complete, so a failed
        // allocation leaves the array as it was.
        std::vector<hqArray*> widened;
        widened.reserve(n * (width + 1));
        for (std::size_t e = 0; e < n; ++e) {
            widened.insert(widened.end(), m_fields.begin() + static_cast<long>(e * width),
                           m_fields.begin() + static_cast<long>((e + 1) * width));
            widened.push_back(nullptr);
        }
        m_fieldNames.emplace_back(name);
        m_fields.swap(widened);
        f = width;
    }
    hqArray*& slot = m_fields[index * m_fieldNames.size() + f];
    // The old value goes first; the slot is then overwritten straight away, so no dangling pointer
    // stays behind.
    hqDestroyArray(slot);
    slot = owned.release();
}

xobs::XOBInterface* hqArray::object(std::size_t index) const noexcept {
    return index < m_objects.size() ? m_objects[index] : nullptr;
}

// Reads up to the first zero character, and null counts as empty text. hqCreateCharArray takes an
// explicit length instead and so keeps embedded zeros.
hqArray* hqCreateString_UTF16(const char16_t* text) {
    return hqArrayAccess::chars(text ? std::u16string(text) : std::u16string());
}

hqArray* hqCreateString(const char* text) {
    return hqArrayAccess::chars(fl::i18n::utf8_to_ustring(text ? text : ""));
}

hqArray* hqCreateCharArray(std::u16string_view text) { return hqArrayAccess::chars(std::u16string(text)); }

hqArray* hqCreateNumericMatrix(std::size_t m, std::size_t n, int classId, int complexity) {
    if (complexity != 0)
        throw std::invalid_argument("hqCreateNumericMatrix: complex arrays are not supported");
    if (classId != hqDoubleClass && classId != hqInt32Class && classId != hqUInt64Class &&
        classId != hqLogicalClass)
        throw std::invalid_argument("hqCreateNumericMatrix: not a numeric class");
    Owned a = own(hqArrayAccess::make(classId, {m, n}, builtinName(classId)));
    // One word is kept for each element whatever the class, so a 2 by 3 int32 array has six words.
    // A zero word reads as 0, 0.0 or false.
    a->words().assign(m * n, 0);
    return a.release();
}

hqArray* hqCreateStructMatrix(std::size_t m, std::size_t n, const std::vector<std::string>& fieldNames) {
    Owned a = own(hqArrayAccess::make(hqStructClass, {m, n}, "struct"));
    hqArrayAccess::fieldNames(a.get()) = fieldNames;
    // The table holds elements times names slots, all null until setField fills them. With no
    // names it is empty, and setField adds names as they come.
    hqArrayAccess::fields(a.get()).assign(m * n * fieldNames.size(), nullptr);
    return a.release();
}

// Copies field values and the underlying array in depth, but shares objects: both arrays then
// refer to the same host objects.
hqArray* hqDuplicateArray(const hqArray* array) {
    if (!array) return nullptr;
    Owned copy = own(hqArrayAccess::make(array->classId(), array->dimensions(), array->className()));
    hqArrayAccess::charsOf(copy.get()) = array->chars();
    copy->words() = array->words();
    hqArrayAccess::fieldNames(copy.get()) = array->fieldNames();
    auto& fields = hqArrayAccess::fields(copy.get());
    const std::size_t count = array->elementCount() * array->fieldNames().size();
    // Filled with null before the recursive copies start, so the guard can free a half-copied
    // array if one of them throws.
    fields.assign(count, nullptr);
    for (std::size_t e = 0; e < array->elementCount(); ++e)
        for (std::size_t f = 0; f < array->fieldNames().size(); ++f)
            fields[e * array->fieldNames().size() + f] =
                hqDuplicateArray(array->field(e, array->fieldNames()[f]));
    auto& objects = hqArrayAccess::objects(copy.get());
    // Reserved beforehand so that push_back does not have to allocate after addRef has taken a
    // reference. The loop stops when object() returns null, which it does past the last object.
    objects.reserve(array->elementCount());
    for (std::size_t i = 0; array->object(i); ++i) {
        array->object(i)->addRef();
        objects.push_back(array->object(i));
    }
    hqArrayAccess::underlying(copy.get()) = hqDuplicateArray(array->underlying());
    return copy.release();
}

bool hqIsClass(const hqArray* array, const char* className) {
    return array && className && array->className() == className;
}

void hqDestroyArray(hqArray* array) noexcept { hqArrayAccess::destroy(array); }

long hqLiveArrays() noexcept { return g_liveArrays.load(std::memory_order_acquire); }

xobs::XOBInterfacePtr omGetArrayElement(const hqArray* array, std::size_t index) {
    // An array that is not an object array, or an index past its end, yields a new object with an
    // empty class name instead of null. The adopted object brings its own reference; the one found
    // stays owned by the array too.
    if (xobs::XOBInterface* object = array && omIsXOBS(array) ? array->object(index) : nullptr)
        return xobs::XOBInterfacePtr(object);
    return xobs::XOBInterfacePtr::adopt(xobs::XOBInterface::create({}));
}

bool omIsXOBS(const hqArray* array) noexcept { return array && array->classId() == hqObjectClass; }

const hqArray* omGetUnderlyingArray(const hqArray* array) noexcept {
    return array ? array->underlying() : nullptr;
}

hqArray* omCreateBuiltinBasedArrayFromUnderlyingArray(const xobs::XOBInternedName& className,
                                                      const hqArray* values) {
    if (!values) throw std::invalid_argument("omCreateBuiltinBasedArrayFromUnderlyingArray: no values");
    Owned a = own(hqArrayAccess::make(hqObjectClass, values->dimensions(), className.str()));
    auto& objects = hqArrayAccess::objects(a.get());
    // Each created object arrives with one reference, which the array takes over without addRef.
    // The values are duplicated, so the caller still owns its own array.
    objects.reserve(values->elementCount());
    for (std::size_t i = 0; i < values->elementCount(); ++i)
        objects.push_back(xobs::XOBInterface::create(className));
    hqArrayAccess::underlying(a.get()) = hqDuplicateArray(values);
    return a.release();
}

// Holds no object, so object(0) is null, yet the class name is kept.
hqArray* omCreateXOBSEmpty(const xobs::XOBInternedName& className) {
    return hqArrayAccess::make(hqObjectClass, {0, 0}, className.str());
}

hqArray* omCreateXOBSScalar(xobs::XOBInterface* object) {
    if (!object) return omCreateXOBSEmpty({});
    Owned a = own(hqArrayAccess::make(hqObjectClass, {1, 1}, object->getClassName().str()));
    auto& objects = hqArrayAccess::objects(a.get());
    // Space is reserved before addRef so that a failed allocation cannot strand the extra
    // reference. The caller keeps the reference it came with.
    objects.reserve(1);
    object->addRef();
    objects.push_back(object);
    return a.release();
}
