/*
 * Picks the class for one element of a host array and hands the element to
 * createBuilderFromStruct. A structure may name its class in the kClassField field; without that
 * field, base is used. An object is matched by its host class name. A named class must be base or
 * conform to it, and input that fits neither form gives a null builder.
 */
#include "rz/ki/StructFirst.hpp"

#include "foundation/i18n.hpp"
#include "rz/ki/Scripting.hpp"
#include "rz/meta/Meta.hpp"

#include <string>
#include <vector>

namespace rz::zero::ki::detail {

namespace {

struct ArrayDeleter {
    void operator()(hqArray* a) const noexcept { hqDestroyArray(a); }
};
using ArrayPtr = std::unique_ptr<hqArray, ArrayDeleter>;

/// The registered class of that name when it is `base` or derives from it.
meta::Class classConformingTo(const std::string& name, const meta::Class& base) {
    meta::Class cls = meta::MetaRegistry::getInstance()->getClassByName(name);
    // The null tests must come first, because conformsTo is called through the implementation of
    // cls. With a null base no name is accepted.
    if (!cls || !base.getImpl() || !cls.getImpl()->conformsTo(base)) return {};
    return cls;
}

/// Element `index` of a structure array as a 1-by-1 structure without the field
/// that names the class.
ArrayPtr valuesWithoutClassField(const hqArray* init, std::size_t index) {
    std::vector<std::string> names;
    for (const std::string& name : init->fieldNames())
        if (name != kClassField) names.push_back(name);
    // ArrayPtr owns the structure from the start, so it is destroyed if a later step throws. The
    // fields are duplicated because init is const and keeps its own.
    ArrayPtr values(hqCreateStructMatrix(1, 1, names));
    for (const std::string& name : names)
        if (const hqArray* field = init->field(index, name))
            values->setField(0, name, hqDuplicateArray(field));
    return values;
}

}  // namespace

std::unique_ptr<ModelElement::Builder> createBuilderFromStructFirst(const hqArray* init, std::size_t index,
                                                                    const Model& model,
                                                                    const meta::Class& base) {
    if (!init || index >= init->elementCount()) return nullptr;
    if (init->classId() == hqStructClass) {
        meta::Class cls = base;
        if (const hqArray* named = init->field(index, kClassField)) {
            // A class field that is present but not text is refused; it does not fall back to
            // base.
            if (named->classId() != hqCharClass) return nullptr;
            cls = classConformingTo(fl::i18n::ustring_to_utf8(named->chars()), base);
        } else if (!base.getImpl()) {
            return nullptr;
        }
        if (!cls) return nullptr;
        // The index becomes 0 because the copy has one element. The temporary copy is destroyed at
        // the end of this statement, after the builder has been created.
        return createBuilderFromStruct(valuesWithoutClassField(init, index).get(), 0, model, cls);
    }
    if (init->classId() == hqObjectClass) {
        const xobs::XOBInterface* host = init->object(index);
        if (!host) return nullptr;
        meta::Class cls = classConformingTo(host->getClassName().str(), base);
        if (!cls) return nullptr;
        return createBuilderFromStruct(init, index, model, cls);
    }
    return nullptr;
}

}  // namespace rz::zero::ki::detail
