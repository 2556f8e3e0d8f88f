// Host arrays: the values that travel between scripts and plug-ins. An array has
// a class identifier, dimensions (its element count is their product) and storage
// of its kind: UTF-16 characters, numbers, structure fields (element-major, each
// field value an array the structure owns) or host objects (each element holds
// one reference). Every array is owned by whoever made it until hqDestroyArray.
#pragma once

#include "host/xobs/Interface.hpp"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

/// Class identifiers of host arrays.
enum hqClassId : int {
    hqUnknownClass = 0,
    hqStructClass = 2,
    hqLogicalClass = 3,
    hqCharClass = 4,
    hqDoubleClass = 6,
    hqInt32Class = 12,
    hqUInt64Class = 15,
    hqObjectClass = 18,
};

class hqArray {
public:
    hqArray(const hqArray&) = delete;
    hqArray& operator=(const hqArray&) = delete;

    int classId() const noexcept { return m_classId; }
    const std::vector<std::size_t>& dimensions() const noexcept { return m_dims; }
    /// The product of the dimensions; 0 for an empty array.
    std::size_t elementCount() const noexcept;
    /// "char", "logical", "double", "int32", "uint64", "struct", or the class name
    /// of an object array.
    const std::string& className() const noexcept { return m_className; }

    /// Character data of a char array (embedded NULs kept).
    const std::u16string& chars() const noexcept { return m_chars; }
    /// Numeric data, one word per element: int32 and logical arrays hold their
    /// values in the low bits, double arrays their bit patterns.
    std::vector<std::uint64_t>& words() noexcept { return m_words; }
    const std::vector<std::uint64_t>& words() const noexcept { return m_words; }

    /// Field names of a structure array, in order.
    const std::vector<std::string>& fieldNames() const noexcept { return m_fieldNames; }
    /// The value of a field of structure element `index`; null when unset or absent.
    const hqArray* field(std::size_t index, std::string_view name) const noexcept;
    /// Sets a field of structure element `index`, adding the field name when new;
    /// the structure takes `value` on entry, also when the call throws.
    void setField(std::size_t index, std::string_view name, hqArray* value);

    /// The host object at element `index` of an object array; null out of range.
    xobs::XOBInterface* object(std::size_t index) const noexcept;
    /// The value array under an enumeration object array; null when none.
    const hqArray* underlying() const noexcept { return m_underlying; }

private:
    friend struct hqArrayAccess;
    hqArray(int classId, std::vector<std::size_t> dims, std::string className);
    ~hqArray();

    int m_classId;
    std::vector<std::size_t> m_dims;
    std::string m_className;
    std::u16string m_chars;
    std::vector<std::uint64_t> m_words;
    std::vector<std::string> m_fieldNames;
    std::vector<hqArray*> m_fields;              // element-major, owned
    std::vector<xobs::XOBInterface*> m_objects;  // one reference each
    hqArray* m_underlying = nullptr;             // owned
};

/// A 1-by-n char array of the text up to its first NUL (an empty array for none).
hqArray* hqCreateString_UTF16(const char16_t* text);
/// The same for a UTF-8 text.
hqArray* hqCreateString(const char* text);
/// A char array of exactly these characters, embedded NULs included.
hqArray* hqCreateCharArray(std::u16string_view text);
/// An m-by-n numeric array of that class (double, int32, uint64, logical), zeroed.
/// Only real arrays (complexity 0) exist here; anything else throws.
hqArray* hqCreateNumericMatrix(std::size_t m, std::size_t n, int classId, int complexity);
/// An m-by-n structure array with these fields, every value unset.
hqArray* hqCreateStructMatrix(std::size_t m, std::size_t n, const std::vector<std::string>& fieldNames);
/// A deep copy; host objects are shared, each with one more reference.
hqArray* hqDuplicateArray(const hqArray* array);
/// Whether the array's class name (see hqArray::className) is `className`.
bool hqIsClass(const hqArray* array, const char* className);
/// Ends an array and everything it owns; null is ignored.
void hqDestroyArray(hqArray* array) noexcept;
/// Host arrays alive now.
long hqLiveArrays() noexcept;

/// The host object at element `index`. Never null: for an array that holds no
/// host object there, a new host object of no class, bound to nothing.
xobs::XOBInterfacePtr omGetArrayElement(const hqArray* array, std::size_t index);
/// Whether the array holds objects of the class-object system.
bool omIsXOBS(const hqArray* array) noexcept;
/// The value array under an enumeration object array (owned by it), or null.
const hqArray* omGetUnderlyingArray(const hqArray* array) noexcept;
/// An object array of that class, one host object per value, over a copy of
/// `values`.
hqArray* omCreateBuiltinBasedArrayFromUnderlyingArray(const xobs::XOBInternedName& className,
                                                      const hqArray* values);
/// An empty (0-by-0) object array of that class.
hqArray* omCreateXOBSEmpty(const xobs::XOBInternedName& className);
/// A 1-by-1 object array holding `object` (one more reference on it).
hqArray* omCreateXOBSScalar(xobs::XOBInterface* object);
