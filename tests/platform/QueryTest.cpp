// Queries of the modelling framework, over a small package of the test's own: a
// class Shape with one property of each queryable kind, its subclass Group (a
// sequence of shapes and a number of its own) and Group's subclass Frame, and
// an unrelated class Other whose elements answer no property at all. Every
// query result is compared with a plain loop over the same elements.
#include "ReferenceList.hpp"
#include "foundation/core/except/Exception.hpp"
#include "rz/Model.hpp"
#include "rz/Query.hpp"
#include "rz/meta/Meta.hpp"
#include "support/Raised.hpp"

#include <gtest/gtest.h>
#include <boost/uuid/nil_generator.hpp>
#include <boost/uuid/string_generator.hpp>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <ostream>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace rz::zero;
namespace q = rz::zero::query;
using boost::uuids::uuid;
using q::SearchClassMatchMode;
using Tag = ModelElement::Impl::ReflectionPrivateTag;
constexpr auto EXACT = SearchClassMatchMode::EXACT;
constexpr auto WITH_SUBCLASSES = SearchClassMatchMode::WITH_SUBCLASSES;

using vdtest::raisedKey;
using vdtest::ReferenceList;

// The enumerators repeat the literals registered under querytest.Colour in the Package
// constructor; change both together. Void is negative so that the sign has to survive the boxing
// as an unsigned 64-bit number.
enum class Colour : std::int32_t { Void = -1, Red = 0, Green = 1, Blue = 2 };

/// The package "querytest", registered once per process.
struct Package : meta::AbstractMetaPackage {
    // The instance is made on the first call and never deleted, so the class and property
    // references given out stay valid until the process ends. Code run by the constructor must not
    // come back here, directly or through Shape::metaClass(), because the static is still being
    // initialized then.
    static const Package& get() {
        static const Package* instance = new Package();
        return *instance;
    }

    meta::Class shape, group, frame, other;
    meta::EnumerationType colour;
    // Shape's properties have the indices 0 to 5, Group's own 6 and 7.
    meta::Property size, label, anchor, visible, hue, tint;
    meta::Property members, depth;

private:
    // The order of the steps matters: the enumeration comes first, then the classes, then the
    // properties, because the property rows take the handles of the earlier ones as their types.
    Package() {
        meta::MetaRegistry* registry = meta::MetaRegistry::getInstance();
        buildPackage(u"http://schemas.test/querytest", {u"querytest"}, [&](const meta::Package& pkg) {
            colour = createEnumeration(pkg, u"querytest.Colour",
                                       {{u"Void", -1}, {u"Red", 0}, {u"Green", 1}, {u"Blue", 2}});
            struct ClassRow {
                meta::Class* member;
                const char16_t* name;
                const char* dotted;
                const char* uuid;
                const meta::Class* superclass;
            };
            // A superclass stands before its subclasses. The rows hold only addresses of the
            // handles, and the loop reads the superclass through its address when it reaches the
            // subclass: shape has been filled by the time the row of group needs it.
            const ClassRow classes[] = {
                {&shape, u"Shape", "querytest.Shape", "7a1c0e52-93d4-4b7e-a0c1-5e2f3d4c5b01",
                 &ModelElement::metaClass()},
                {&group, u"Group", "querytest.Group", "7a1c0e52-93d4-4b7e-a0c1-5e2f3d4c5b02", &shape},
                {&frame, u"Frame", "querytest.Frame", "7a1c0e52-93d4-4b7e-a0c1-5e2f3d4c5b03", &group},
                {&other, u"Other", "querytest.Other", "7a1c0e52-93d4-4b7e-a0c1-5e2f3d4c5b04",
                 &ModelElement::metaClass()},
            };
            for (const ClassRow& row : classes) {
                *row.member = createClass(row.name, row.dotted, false, row.uuid);
                row.member->getImpl()->setOwningPackage(pkg);
                row.member->getImpl()->setSuperclass(*row.superclass);
            }
            // The owner is kept by address but the type by value, so a row copies its type handle
            // while the array is being built. The classes and the enumeration must therefore exist
            // before this table, not merely before the loop that uses it.
            struct PropertyRow {
                meta::Property* member;
                const char16_t* name;
                const char* uuid;
                const meta::Class* owner;
                meta::Type type;
                ValueFlags multiplicity;
            };
            const PropertyRow properties[] = {
                {&size, u"size", "7a1c0e52-93d4-4b7e-a0c1-5e2f3d4c5b10", &shape,
                 registry->getType(u"UInteger64"), ValueFlags::Single},
                {&label, u"label", "7a1c0e52-93d4-4b7e-a0c1-5e2f3d4c5b11", &shape,
                 registry->getType(u"String"), ValueFlags::Single},
                {&anchor, u"anchor", "7a1c0e52-93d4-4b7e-a0c1-5e2f3d4c5b12", &shape,
                 registry->getType(u"UUID"), ValueFlags::Optional},
                {&visible, u"visible", "7a1c0e52-93d4-4b7e-a0c1-5e2f3d4c5b13", &shape,
                 registry->getType(u"Boolean"), ValueFlags::Single},
                {&hue, u"hue", "7a1c0e52-93d4-4b7e-a0c1-5e2f3d4c5b14", &shape, colour, ValueFlags::Single},
                {&tint, u"tint", "7a1c0e52-93d4-4b7e-a0c1-5e2f3d4c5b15", &shape, colour,
                 ValueFlags::Optional},
                {&members, u"members", "7a1c0e52-93d4-4b7e-a0c1-5e2f3d4c5b16", &group, shape,
                 ValueFlags::Sequence},
                {&depth, u"depth", "7a1c0e52-93d4-4b7e-a0c1-5e2f3d4c5b17", &group,
                 registry->getType(u"UInteger64"), ValueFlags::Single},
            };
            // The position of a row gives the index of its property: size gets 0, tint 5, members
            // 6 and depth 7. Moving or inserting a row renumbers those after it, and Shape's six
            // must stay ahead of Group's two.
            std::uint64_t index = 0;
            for (const PropertyRow& row : properties) {
                *row.member = createProperty(row.name, row.multiplicity, false, row.uuid);
                meta::Property::Impl* p = row.member->getImpl();
                p->setType(row.type);
                p->setOwningType(*row.owner);
                // Only members is a sequence, so it is the only property marked as ordered.
                p->setIsOrdered(row.multiplicity == ValueFlags::Sequence);
                setPropertyIndex(*row.member, index++);
            }
        });
    }
};

// Element handles, one per class, as generated handle classes are.
class Shape : public ModelElement {
public:
    Shape() noexcept = default;
    // The conversion from a general handle makes no check of the element's class here, so the
    // caller has to know that the element is a shape. The same goes for the handles below.
    explicit Shape(const ModelElement& e) noexcept : ModelElement(e) {}
    static const meta::Class& metaClass() { return Package::get().shape; }
};
class Group : public Shape {
public:
    Group() noexcept = default;
    explicit Group(const ModelElement& e) noexcept : Shape(e) {}
    static const meta::Class& metaClass() { return Package::get().group; }
};
class Frame : public Group {
public:
    Frame() noexcept = default;
    explicit Frame(const ModelElement& e) noexcept : Group(e) {}
    static const meta::Class& metaClass() { return Package::get().frame; }
};
class Other : public ModelElement {
public:
    Other() noexcept = default;
    explicit Other(const ModelElement& e) noexcept : ModelElement(e) {}
    static const meta::Class& metaClass() { return Package::get().other; }
};

/// The values a shape holds; `depth` is a group's.
struct Fields {
    std::uint64_t size = 0;
    std::u16string label;
    boost::optional<uuid> anchor;
    bool visible = false;
    Colour hue = Colour::Red;
    boost::optional<Colour> tint;
    // A plain shape has this field as well, left at 0, but ShapeImpl never answers for it.
    // Expectations about depth must therefore ask for a group first, or depth == 0 would select
    // the plain shapes too.
    std::uint64_t depth = 0;
};

// Properties are the same when they share one implementation object; names are not compared.
bool is(const meta::Property& p, const meta::Property& q) { return p.getImpl() == q.getImpl(); }
meta::Type typeOf(const meta::Property& p) { return p.getImpl()->getType(); }

/// Enumerations travel boxed as their 32-bit value widened with its sign.
Value boxColour(const meta::Property& p, Colour c) {
    // Going through the signed 64-bit type keeps the sign: Void is -1 and becomes
    // 18446744073709551615. Going through an unsigned 32-bit type instead would give 4294967295, a
    // different number.
    const auto widened = static_cast<std::int64_t>(static_cast<std::int32_t>(c));
    return Value::make<std::uint64_t>(typeOf(p), static_cast<std::uint64_t>(widened));
}

// Counted in the constructor and destructor of ShapeImpl, so groups and frames are included while
// elements of Other are not. Tests compare it with an earlier reading and not with a fixed number.
int g_live = 0;  // test elements alive

/// A shape answers its properties the way generated elements box them; any
/// other property goes to the framework's base, which raises NoSuchProperty.
class ShapeImpl : public ModelElement::Impl {
public:
    // The class is passed in because one implementation serves several: GroupImpl hands on group
    // or frame, and getMetaClass answers with whatever was given. It has to fit the C++ type,
    // since groupOf casts on the strength of it.
    ShapeImpl(const Model& model, const meta::Class& cls, Fields f)
        : ModelElement::Impl(model, ElementImpl::generateNewUuid()), fields(std::move(f)), m_class(cls) {
        ++g_live;
    }
    ~ShapeImpl() override { --g_live; }

    const meta::Class& getMetaClass() const override { return m_class; }

    // The two optional properties have a value only when their field is set; the four single ones
    // always do, even for size 0 or an empty label. A property that is none of these six goes on
    // to the base.
    bool hasPropertyValue(const meta::Property& p, const Tag& tag) const override {
        const Package& pk = Package::get();
        if (is(p, pk.anchor)) return fields.anchor.has_value();
        if (is(p, pk.tint)) return fields.tint.has_value();
        if (is(p, pk.size) || is(p, pk.label) || is(p, pk.visible) || is(p, pk.hue)) return true;
        return ModelElement::Impl::hasPropertyValue(p, tag);
    }

    // An optional property that is not set answers an empty value of its own type and does not
    // raise, so reading it stays legal. This has to agree with hasPropertyValue above, which says
    // no for the same two cases.
    Value getPropertyValue(const meta::Property& p, const Tag& tag) const override {
        const Package& pk = Package::get();
        if (is(p, pk.size)) return Value::make<std::uint64_t>(typeOf(p), fields.size);
        if (is(p, pk.label)) return Value::make<std::u16string>(typeOf(p), fields.label);
        if (is(p, pk.anchor))
            return fields.anchor ? Value::make<uuid>(typeOf(p), *fields.anchor) : Value::emptyOf(typeOf(p));
        if (is(p, pk.visible)) return Value::make<bool>(typeOf(p), fields.visible);
        if (is(p, pk.hue)) return boxColour(p, fields.hue);
        if (is(p, pk.tint)) return fields.tint ? boxColour(p, *fields.tint) : Value::emptyOf(typeOf(p));
        return ModelElement::Impl::getPropertyValue(p, tag);
    }

    Fields fields;

private:
    meta::Class m_class;
};

/// A group (or frame) adds a live sequence of shapes and a number.
class GroupImpl final : public ShapeImpl {
public:
    // The base is built first and takes the fields, so the parameter must not be read after that.
    // The list is created last, with this element as its owner and the members property as the one
    // it stands for.
    GroupImpl(const Model& model, const meta::Class& cls, Fields f)
        : ShapeImpl(model, cls, std::move(f)),
          members(std::make_unique<ReferenceList<Shape>>(this, Package::get().members.getImpl())) {}

    // Group's own two properties are tried first and the rest goes to ShapeImpl, which passes what
    // it does not know to the framework. A request for size on a frame thus takes two steps, and a
    // foreign property three.
    bool hasPropertyValue(const meta::Property& p, const Tag& tag) const override {
        const Package& pk = Package::get();
        if (is(p, pk.members)) return !members->empty();
        if (is(p, pk.depth)) return true;
        return ShapeImpl::hasPropertyValue(p, tag);
    }

    // For members the value is made over the list object itself, by pointer, so what a reader sees
    // follows later additions and removals. The cast picks the collection base that ofCollection
    // expects.
    Value getPropertyValue(const meta::Property& p, const Tag& tag) const override {
        const Package& pk = Package::get();
        if (is(p, pk.members))
            return Value::ofCollection(p, static_cast<AbstractOwnedCollection*>(members.get()));
        if (is(p, pk.depth)) return Value::make<std::uint64_t>(typeOf(p), fields.depth);
        return ShapeImpl::getPropertyValue(p, tag);
    }

    // Public so that the tests can fill the list and read its contents directly, without going
    // through the reflective calls that the queries use.
    std::unique_ptr<ReferenceList<Shape>> members;
};

/// An element of an unrelated class: every reflective read raises.
class OtherImpl final : public ModelElement::Impl {
public:
    explicit OtherImpl(const Model& model) : ModelElement::Impl(model, ElementImpl::generateNewUuid()) {}
    const meta::Class& getMetaClass() const override { return Package::get().other; }
};

// The cast is unchecked: calling this for a plain shape or an element of Other is undefined
// behaviour. Callers test the kind first, as holds and hasNoMembers do through grouped.
GroupImpl& groupOf(const ModelElement& e) { return static_cast<GroupImpl&>(*e.getImpl()); }

// ---------------------------------------------------------------------------
// Query terms, in the two forms element classes provide them.

/// Shape's terms for one query.
class ShapeTerms : public ModelElement::Constrainables {
public:
    // The flag marks an optional property and must agree with the multiplicity registered in
    // Package: it is true for anchor and tint alone. It is also what gives a term isAbsent, as the
    // assertions further down check.
    template <class T, bool B = false>
    using Term = q::ConstrainableWithAttachment<T, q::InstanceAttachment, B>;

    // The class and mode say for which elements these terms hold, and they may be narrower than
    // those of the query. Terms made for Group in a query of Shape do not hold for plain shapes.
    ShapeTerms(q::AbstractQuery& query, const meta::Class& cls, SearchClassMatchMode mode)
        : ModelElement::Constrainables(query, cls, mode),
          size(q::InstanceAttachment(*this), Package::get().size),
          label(q::InstanceAttachment(*this), Package::get().label),
          anchor(q::InstanceAttachment(*this), Package::get().anchor),
          visible(q::InstanceAttachment(*this), Package::get().visible),
          hue(q::InstanceAttachment(*this), Package::get().hue),
          tint(q::InstanceAttachment(*this), Package::get().tint) {}

    Term<std::uint64_t> size;
    Term<std::u16string> label;
    Term<uuid, true> anchor;
    Term<bool> visible;
    Term<Colour> hue;
    Term<Colour, true> tint;
};

/// Group's terms for one query: Shape's, then its own.
class GroupTerms : public ShapeTerms {
public:
    // The same class and mode go to the Shape part, so inherited terms are narrowed too: size
    // taken from terms made for Group holds for groups only, although the property belongs to
    // Shape.
    GroupTerms(q::AbstractQuery& query, const meta::Class& cls, SearchClassMatchMode mode)
        : ShapeTerms(query, cls, mode),
          members(q::InstanceAttachment(*this), Package::get().members),
          depth(q::InstanceAttachment(*this), Package::get().depth) {}

    q::ConstrainableRelationWithAttachment<Shape, q::InstanceAttachment> members;
    Term<std::uint64_t> depth;
};

/// The process-wide terms attached to class X, one static per term.
template <class X>
struct ClassTerms {
    // These terms name no query, only the class X, so one term can serve many queries at once. X
    // may be a subclass of the property's owner: size attached to Group is still Shape's property
    // but holds for groups and frames only.
    template <class T, bool B = false>
    using Term = q::ConstrainableWithAttachment<T, q::MetaclassAttachment<X>, B>;

    // The static is built on the first call, which also registers the package if nothing has done
    // so yet. No term therefore depends on the initialization order of globals.
    static const Term<std::uint64_t>& size() {
        static const Term<std::uint64_t> t(Package::get().size);
        return t;
    }
    static const Term<std::u16string>& label() {
        static const Term<std::u16string> t(Package::get().label);
        return t;
    }
    static const Term<uuid, true>& anchor() {
        static const Term<uuid, true> t(Package::get().anchor);
        return t;
    }
    static const Term<Colour>& hue() {
        static const Term<Colour> t(Package::get().hue);
        return t;
    }
    static const Term<Colour, true>& tint() {
        static const Term<Colour, true> t(Package::get().tint);
        return t;
    }
    static const Term<std::uint64_t>& depth() {
        static const Term<std::uint64_t> t(Package::get().depth);
        return t;
    }
    // Attach this only to Group or a subclass of it, since members is Group's property and plain
    // shapes do not have it.
    static const q::ConstrainableRelationWithAttachment<Shape, q::MetaclassAttachment<X>>& members() {
        static const q::ConstrainableRelationWithAttachment<Shape, q::MetaclassAttachment<X>> t(
            Package::get().members);
        return t;
    }
};

// Only asks whether the call compiles, so a term without isAbsent makes the concept false instead
// of breaking the build. That allows the second assertion to check that something is missing.
template <class Term>
concept AsksForAbsence = requires(const Term& t) {
    t.isAbsent();
};
static_assert(AsksForAbsence<ShapeTerms::Term<uuid, true>>);
static_assert(!AsksForAbsence<ShapeTerms::Term<std::uint64_t>>, "only an optional term asks for absence");

// ---------------------------------------------------------------------------
// A model of many elements and the plain loop that queries are checked against.

enum class Kind { Any, Shape, Group, Frame, Other };

const char* nameOf(Kind k) {
    switch (k) {
        case Kind::Any:
            return "Any";
        case Kind::Shape:
            return "Shape";
        case Kind::Group:
            return "Group";
        case Kind::Frame:
            return "Frame";
        case Kind::Other:
            return "Other";
    }
    // Reached only for a number that is no enumerator; the result is used in trace messages.
    return "?";
}

// Any stands for the root class ModelElement. With subclasses it takes in the whole model, while
// exactly it takes in nothing, because no element is made directly of the root class.
const meta::Class& classOf(Kind k) {
    const Package& pk = Package::get();
    switch (k) {
        case Kind::Shape:
            return pk.shape;
        case Kind::Group:
            return pk.group;
        case Kind::Frame:
            return pk.frame;
        case Kind::Other:
            return pk.other;
        case Kind::Any:
            break;
    }
    return ModelElement::metaClass();
}

// What was put into an element is kept beside its handle. Expectations read this copy and not the
// element's properties, so a mistake in the reflective reads cannot hide itself. The copy is not
// updated: a test that changes an element's fields would have to change them here as well.
struct Record {
    ModelElement element;
    Kind kind;
    Fields fields;
};

bool shape(const Record& r) {
    return r.kind == Kind::Shape || r.kind == Kind::Group || r.kind == Kind::Frame;
}
// Frames count as groups because Frame derives from Group.
bool grouped(const Record& r) { return r.kind == Kind::Group || r.kind == Kind::Frame; }
/// Whether a group holds `e` (read straight from its sequence).
bool holds(const Record& r, const ModelElement& e) {
    // The kind must be tested before groupOf, whose cast is valid for groups and frames only. Held
    // shapes are then compared by identity, so another shape with equal values does not count.
    if (!grouped(r)) return false;
    const auto& held = groupOf(r.element).members->m_values;
    return std::any_of(held.begin(), held.end(), [&](const Shape& s) { return s.getImpl() == e.getImpl(); });
}
// A plain shape answers false here: it has no members property at all, which is not the same as an
// empty one. The negation alone would therefore select plain shapes, and expectations for
// non-empty groups also ask for grouped.
bool hasNoMembers(const Record& r) { return grouped(r) && groupOf(r.element).members->m_values.empty(); }

// The two identifiers differ in their last digit only, so a comparison that stopped early would
// confuse them.
const uuid kAnchorA = boost::uuids::string_generator()("0c8b9a4e-7f61-4d2a-9e3b-1a2b3c4d5e61");
const uuid kAnchorB = boost::uuids::string_generator()("0c8b9a4e-7f61-4d2a-9e3b-1a2b3c4d5e62");

/// A model of 400 elements of all four classes with pseudo-random values
/// (a fixed seed: every run builds the same model). Groups hold earlier shapes.
class World {
public:
    World() {
        const Package& pk = Package::get();
        std::minstd_rand rng(20240611);
        // Gives a number from 0 to n - 1, so n must not be 0; the choice among earlier shapes is
        // made only when there are some. Adding, removing or reordering calls shifts the values
        // that follow and with them the whole model.
        auto pick = [&](unsigned n) { return static_cast<unsigned>(rng() % n); };
        // The near misses are deliberate test data: Beta differs from beta in case and the last
        // label in a trailing blank, so neither may match a search for beta.
        const std::u16string labels[] = {u"", u"alpha", u"beta", u"Beta", u"beta "};
        const Colour colours[] = {Colour::Void, Colour::Red, Colour::Green, Colour::Blue};
        // An anchor can be missing or can be the nil identifier, and the two must not be confused:
        // nil is a value that equals nil, a missing one equals nothing.
        const boost::optional<uuid> anchors[] = {boost::none, kAnchorA, kAnchorB, boost::uuids::nil_uuid()};
        // One round of eight gives 3 shapes, 2 groups, 1 frame and 2 others. Over 400 elements
        // that makes 150 shapes, 100 groups, 50 frames and 100 others, so 300 elements answer to
        // Shape with subclasses.
        const Kind kinds[] = {Kind::Shape, Kind::Shape, Kind::Shape, Kind::Group,
                              Kind::Group, Kind::Frame, Kind::Other, Kind::Other};

        Transaction t = model->beginTransaction();
        std::vector<std::size_t> shapes;
        for (unsigned i = 0; i < 400; ++i) {
            const Kind kind = kinds[i % 8];
            Fields f;
            // Elements of Other keep the default fields in their record, such as size 0 and an
            // empty label. Predicates over a query of all elements must therefore ask for shape
            // first, or those defaults would look like real values.
            if (kind != Kind::Other) {
                f.size = pick(7);
                f.label = labels[pick(5)];
                f.anchor = anchors[pick(4)];
                f.visible = pick(2) == 1;
                f.hue = colours[pick(4)];
                // The tint is left out in about one case of five, which supplies elements for the
                // tests of absence.
                if (pick(5) != 0) f.tint = colours[pick(4)];
                if (kind != Kind::Shape) f.depth = pick(3);
            }
            ModelElement e;
            if (kind == Kind::Other)
                e = ModelElement(new OtherImpl(model));
            else if (kind == Kind::Shape)
                e = ModelElement(new ShapeImpl(model, pk.shape, f));
            else
                e = ModelElement(new GroupImpl(model, classOf(kind), f));
            e->notifyCreated();
            if (kind == Kind::Group || kind == Kind::Frame) {
                // A group holds up to three earlier shapes, one of them perhaps twice.
                for (unsigned n = pick(4); n > 0 && !shapes.empty(); --n)
                    groupOf(e).members->add(
                        Shape(records[shapes[pick(static_cast<unsigned>(shapes.size()))]].element));
            }
            // Groups and frames go into this list too, since they are shapes, so groups can hold
            // groups. An element joins only after its own members were chosen, so it cannot hold
            // itself and the nesting has no cycles. The number stored is the index that its record
            // gets on the next line.
            if (kind != Kind::Other) shapes.push_back(records.size());
            records.push_back({e, kind, f});
        }
        t.commit();
        model->forgetHistory();

        // The shape held by most groups, and one that no group holds.
        std::size_t most = 0;
        // The comparison with the highest count so far is strict, so the earliest shape wins a
        // tie. The loner is the first shape with no holders; once it is set, later candidates are
        // ignored.
        for (std::size_t s : shapes) {
            const ModelElement& e = records[s].element;
            const auto holders =
                std::count_if(records.begin(), records.end(), [&](const Record& r) { return holds(r, e); });
            if (holders == 0 && !loner.getImpl()) loner = e;
            if (static_cast<std::size_t>(holders) > most) {
                most = static_cast<std::size_t>(holders);
                target = e;
            }
        }
    }

    /// The indices of the records that `expect` selects among the valid ones of
    /// the class, by the plain class table below.
    std::vector<std::size_t> expected(Kind search, SearchClassMatchMode mode,
                                      const std::function<bool(const Record&)>& expect) const {
        // The indices come out in ascending order without a sort, ready to be compared with
        // indicesOf. Validity is read at the time of the call, so after an element is invalidated
        // or destroyed the same call leaves it out.
        std::vector<std::size_t> out;
        for (std::size_t i = 0; i < records.size(); ++i) {
            const Record& r = records[i];
            if (r.element.getImpl()->isValid() && ofClass(r.kind, search, mode) && expect(r))
                out.push_back(i);
        }
        return out;
    }

    /// The record indices of what a query answered, sorted (duplicates kept).
    std::vector<std::size_t> indicesOf(const std::vector<ModelElement>& found) const {
        // An element without a record is given the largest possible index. It sorts to the end and
        // can equal no expected index, so a stray answer fails the comparison instead of
        // vanishing; an element answered twice fails it as well.
        std::vector<std::size_t> out;
        for (const ModelElement& e : found) {
            auto it = std::find_if(records.begin(), records.end(),
                                   [&](const Record& r) { return r.element.getImpl() == e.getImpl(); });
            out.push_back(it == records.end() ? ~std::size_t{0}
                                              : static_cast<std::size_t>(it - records.begin()));
        }
        std::sort(out.begin(), out.end());
        return out;
    }

    // Counts from 0 within one kind. The count goes down only when the kind fits, because the
    // second half of the condition is not evaluated otherwise. With nth 1 the first match compares
    // 1 with 0 and fails, the second compares 0 with 0 and is returned.
    const Record& recordOf(Kind kind, std::size_t nth = 0) const {
        for (const Record& r : records)
            if (r.kind == kind && nth-- == 0) return r;
        throw std::logic_error("no such record");
    }

    // States the class tree by hand, independent of the registry that the queries consult. An
    // exact search for Any finds nothing, since no record has that kind. A new class needs a case
    // here and in classOf.
    static bool ofClass(Kind kind, Kind search, SearchClassMatchMode mode) {
        if (mode == EXACT) return kind == search;
        switch (search) {
            case Kind::Any:
                return true;
            case Kind::Shape:
                return kind == Kind::Shape || kind == Kind::Group || kind == Kind::Frame;
            case Kind::Group:
                return kind == Kind::Group || kind == Kind::Frame;
            case Kind::Frame:
                return kind == Kind::Frame;
            case Kind::Other:
                return kind == Kind::Other;
        }
        return false;
    }

    // Declared first, so the model exists before the constructor body uses it and is destroyed
    // after the records and the two chosen handles.
    Model model = Model::create();
    std::vector<Record> records;
    ModelElement target;
    ModelElement loner;
};

class QueryTest : public ::testing::Test {
protected:
    // If the random values ever stopped giving a held shape and an unheld one, the fatal
    // assertions would end the test here, before a relation test could pass or fail for the wrong
    // reason.
    void SetUp() override {
        ASSERT_TRUE(target());
        ASSERT_TRUE(world.loner);
    }
    const ModelElement& target() const { return world.target; }

    std::vector<std::size_t> run(const q::AbstractQuery& query) const {
        return world.indicesOf(query.execute());
    }

    // The framework creates a new fixture for each test, so a test may invalidate, destroy or
    // rearrange elements without affecting the next one.
    World world;
};

// ---------------------------------------------------------------------------
// Class matching.

TEST_F(QueryTest, ClassMatchIsExactOrTakesInSubclasses) {
    // The expected classes are written out in the rows, so the helper ofClass is itself not relied
    // on here. Each row is checked twice: once by running the query over the model, once by asking
    // matches for the single elements.
    struct Row {
        Kind search;
        SearchClassMatchMode mode;
        std::vector<Kind> kinds;  // the classes whose elements the query answers
    };
    const Row rows[] = {
        {Kind::Shape, EXACT, {Kind::Shape}},
        {Kind::Shape, WITH_SUBCLASSES, {Kind::Shape, Kind::Group, Kind::Frame}},
        {Kind::Group, EXACT, {Kind::Group}},
        {Kind::Group, WITH_SUBCLASSES, {Kind::Group, Kind::Frame}},
        {Kind::Frame, EXACT, {Kind::Frame}},
        {Kind::Frame, WITH_SUBCLASSES, {Kind::Frame}},
        {Kind::Other, WITH_SUBCLASSES, {Kind::Other}},
        {Kind::Any, EXACT, {}},
        {Kind::Any, WITH_SUBCLASSES, {Kind::Shape, Kind::Group, Kind::Frame, Kind::Other}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(nameOf(row.search)) + (row.mode == EXACT ? " exact" : " with subclasses"));
        q::AbstractQuery query(world.model, classOf(row.search), row.mode);
        // Searching for Any with subclasses lets each valid record through, which leaves the
        // choice entirely to the kinds listed in the row.
        const auto expected = world.expected(Kind::Any, WITH_SUBCLASSES, [&](const Record& r) {
            return std::find(row.kinds.begin(), row.kinds.end(), r.kind) != row.kinds.end();
        });
        EXPECT_EQ(run(query), expected);
        for (const Record& r : world.records)
            EXPECT_EQ(query.matches(*r.element.getImpl()),
                      std::find(row.kinds.begin(), row.kinds.end(), r.kind) != row.kinds.end());
    }
}

// ---------------------------------------------------------------------------
// Terms and constraints, one table: each case makes a constraint and states by
// hand which elements it holds for.

struct Terms {
    // Both sets of terms belong to the same query and differ in their class. In a query of Shape
    // the terms in groups still hold for groups and frames only, which the cases about superclass
    // queries depend on.
    explicit Terms(q::AbstractQuery& query)
        : shapes(query, Shape::metaClass(), WITH_SUBCLASSES),
          groups(query, Group::metaClass(), WITH_SUBCLASSES) {}
    ShapeTerms shapes;
    GroupTerms groups;
};

enum class Outcome { None, Some };

// The first function makes the constraint from terms bound to the running query, the second judges
// a record. The latter sees only valid records of the search class, but repeats the class test
// where the constraint is narrower. The name becomes part of the test name, so it must be unique
// and made of letters, digits or underscores.
struct TermCase {
    const char* name;
    Kind search;
    SearchClassMatchMode mode;
    Outcome outcome;
    std::function<q::Constraint(const Terms&, const World&)> make;
    std::function<bool(const Record&, const World&)> expect;
};
// The test framework finds this by its name and argument and prints the case's name on failure,
// where it would otherwise dump the bytes of the struct.
void PrintTo(const TermCase& c, std::ostream* os) { *os << c.name; }

using S = ClassTerms<Shape>;
using G = ClassTerms<Group>;
using F = ClassTerms<Frame>;

std::vector<TermCase> termCases() {
    const auto W = WITH_SUBCLASSES;
    const auto Some = Outcome::Some;
    const auto None = Outcome::None;
    using T = const Terms&;
    using R = const Record&;
    using Wd = const World&;
    // Two rules run through the table. An optional property that is not set differs from each
    // literal, so != takes it in, while satisfies does not hold for it. And a term outside its
    // class is false for == and != alike: for a plain shape of size 3 or 4, G::size() != 3u is
    // false, whereas !(G::size() == 3u) is true, because there the negation turns over the false
    // answer of the term.
    return {
        // Each kind of term, == and !=, over the base class.
        {"SizeEquals", Kind::Shape, W, Some, [](T t, Wd) { return t.shapes.size == 3u; },
         [](R r, Wd) { return shape(r) && r.fields.size == 3; }},
        {"SizeDiffers", Kind::Shape, W, Some, [](T t, Wd) { return t.shapes.size != 3u; },
         [](R r, Wd) { return shape(r) && r.fields.size != 3; }},
        {"SizeNobodyHas", Kind::Shape, W, None, [](T t, Wd) { return t.shapes.size == 999u; },
         [](R, Wd) { return false; }},
        {"LabelEquals", Kind::Shape, W, Some, [](T t, Wd) { return t.shapes.label == u"beta"; },
         [](R r, Wd) { return shape(r) && r.fields.label == u"beta"; }},
        {"LabelEmpty", Kind::Shape, W, Some, [](T t, Wd) { return t.shapes.label == u""; },
         [](R r, Wd) { return shape(r) && r.fields.label.empty(); }},
        {"LabelDiffers", Kind::Shape, W, Some, [](T t, Wd) { return t.shapes.label != u"beta"; },
         [](R r, Wd) { return shape(r) && r.fields.label != u"beta"; }},
        {"AnchorEquals", Kind::Shape, W, Some, [](T t, Wd) { return t.shapes.anchor == kAnchorA; },
         [](R r, Wd) { return shape(r) && r.fields.anchor && *r.fields.anchor == kAnchorA; }},
        {"AnchorNilIsAValue", Kind::Shape, W, Some,
         [](T t, Wd) { return t.shapes.anchor == boost::uuids::nil_uuid(); },
         [](R r, Wd) { return shape(r) && r.fields.anchor && r.fields.anchor->is_nil(); }},
        {"AnchorDiffersAbsentIncluded", Kind::Shape, W, Some,
         [](T t, Wd) { return t.shapes.anchor != kAnchorA; },
         [](R r, Wd) { return shape(r) && (!r.fields.anchor || *r.fields.anchor != kAnchorA); }},
        {"AnchorAbsent", Kind::Shape, W, Some, [](T t, Wd) { return t.shapes.anchor.isAbsent(); },
         [](R r, Wd) { return shape(r) && !r.fields.anchor; }},
        {"VisibleTrue", Kind::Shape, W, Some, [](T t, Wd) { return t.shapes.visible == true; },
         [](R r, Wd) { return shape(r) && r.fields.visible; }},
        {"VisibleFalse", Kind::Shape, W, Some, [](T t, Wd) { return t.shapes.visible == false; },
         [](R r, Wd) { return shape(r) && !r.fields.visible; }},
        {"VisibleDiffers", Kind::Shape, W, Some, [](T t, Wd) { return t.shapes.visible != true; },
         [](R r, Wd) { return shape(r) && !r.fields.visible; }},
        {"HueNegativeLiteral", Kind::Shape, W, Some, [](T t, Wd) { return t.shapes.hue == Colour::Void; },
         [](R r, Wd) { return shape(r) && r.fields.hue == Colour::Void; }},
        {"HueEquals", Kind::Shape, W, Some, [](T t, Wd) { return t.shapes.hue == Colour::Blue; },
         [](R r, Wd) { return shape(r) && r.fields.hue == Colour::Blue; }},
        {"HueDiffers", Kind::Shape, W, Some, [](T t, Wd) { return t.shapes.hue != Colour::Red; },
         [](R r, Wd) { return shape(r) && r.fields.hue != Colour::Red; }},
        {"TintEquals", Kind::Shape, W, Some, [](T t, Wd) { return t.shapes.tint == Colour::Green; },
         [](R r, Wd) { return shape(r) && r.fields.tint == Colour::Green; }},
        {"TintDiffersAbsentIncluded", Kind::Shape, W, Some,
         [](T t, Wd) { return t.shapes.tint != Colour::Green; },
         [](R r, Wd) { return shape(r) && r.fields.tint != Colour::Green; }},
        {"TintAbsent", Kind::Shape, W, Some, [](T t, Wd) { return t.shapes.tint.isAbsent(); },
         [](R r, Wd) { return shape(r) && !r.fields.tint; }},
        {"SizeSatisfies", Kind::Shape, W, Some,
         [](T t, Wd) { return t.shapes.size.satisfies([](const std::uint64_t& v) { return v >= 5; }); },
         [](R r, Wd) { return shape(r) && r.fields.size >= 5; }},
        {"LabelSatisfies", Kind::Shape, W, Some,
         [](T t, Wd) {
             // Among the labels of the model this takes beta with and without the trailing blank.
             // It leaves out Beta for its capital, alpha, and the empty label.
             return t.shapes.label.satisfies(
                 [](const std::u16string& v) { return !v.empty() && v[0] == u'b'; });
         },
         [](R r, Wd) { return shape(r) && !r.fields.label.empty() && r.fields.label[0] == u'b'; }},
        {"AnchorSatisfiesOnlyWhenPresent", Kind::Shape, W, Some,
         [](T t, Wd) { return t.shapes.anchor.satisfies([](const uuid& v) { return v.is_nil(); }); },
         [](R r, Wd) { return shape(r) && r.fields.anchor && r.fields.anchor->is_nil(); }},

        // Combined constraints.
        {"And", Kind::Shape, W, Some, [](T t, Wd) { return t.shapes.size == 3u && t.shapes.visible == true; },
         [](R r, Wd) { return shape(r) && r.fields.size == 3 && r.fields.visible; }},
        {"Or", Kind::Shape, W, Some,
         [](T t, Wd) { return t.shapes.label == u"beta" || t.shapes.hue == Colour::Blue; },
         [](R r, Wd) { return shape(r) && (r.fields.label == u"beta" || r.fields.hue == Colour::Blue); }},
        {"Not", Kind::Shape, W, Some, [](T t, Wd) { return !(t.shapes.size == 3u); },
         [](R r, Wd) { return shape(r) && r.fields.size != 3; }},
        {"NotOfAbsence", Kind::Shape, W, Some, [](T t, Wd) { return !t.shapes.anchor.isAbsent(); },
         [](R r, Wd) { return shape(r) && r.fields.anchor.has_value(); }},
        {"Nested", Kind::Shape, W, Some,
         [](T t, Wd) {
             // A shape of size 2 labelled Beta without a tint passes: both halves of the inner or
             // are false, the negation makes that true, and the tint is absent. With size 0 it
             // fails whatever its label and tint are.
             return !(t.shapes.size == 0u || t.shapes.label == u"alpha") && t.shapes.tint.isAbsent();
         },
         [](R r, Wd) {
             return shape(r) && !(r.fields.size == 0 || r.fields.label == u"alpha") && !r.fields.tint;
         }},
        {"ContradictionHoldsNowhere", Kind::Shape, W, None,
         [](T t, Wd) { return t.shapes.visible == true && t.shapes.visible == false; },
         [](R, Wd) { return false; }},

        // The subclass's own terms and the relation term, in a query of the subclass.
        {"DepthEquals", Kind::Group, W, Some, [](T t, Wd) { return t.groups.depth == 2u; },
         [](R r, Wd) { return grouped(r) && r.fields.depth == 2; }},
        {"DepthDiffers", Kind::Group, W, Some, [](T t, Wd) { return t.groups.depth != 2u; },
         [](R r, Wd) { return grouped(r) && r.fields.depth != 2; }},
        {"DepthEqualsExactClass", Kind::Group, EXACT, Some, [](T t, Wd) { return t.groups.depth == 2u; },
         [](R r, Wd) { return r.kind == Kind::Group && r.fields.depth == 2; }},
        {"InheritedTermOfTheSubclass", Kind::Group, W, Some, [](T t, Wd) { return t.groups.size == 3u; },
         [](R r, Wd) { return grouped(r) && r.fields.size == 3; }},
        {"MembersContain", Kind::Group, W, Some,
         [](T t, Wd w) { return t.groups.members.contains(Shape(w.target)); },
         [](R r, Wd w) { return holds(r, w.target); }},
        {"MembersContainAShapeNobodyHolds", Kind::Group, W, None,
         [](T t, Wd w) { return t.groups.members.contains(Shape(w.loner)); }, [](R, Wd) { return false; }},
        {"MembersContainNoElement", Kind::Group, W, None,
         [](T t, Wd) { return t.groups.members.contains(Shape()); }, [](R, Wd) { return false; }},
        {"MembersEmpty", Kind::Group, W, Some, [](T t, Wd) { return t.groups.members.isEmpty(); },
         [](R r, Wd) { return hasNoMembers(r); }},
        {"MembersNotEmpty", Kind::Group, W, Some, [](T t, Wd) { return !t.groups.members.isEmpty(); },
         [](R r, Wd) { return grouped(r) && !hasNoMembers(r); }},
        {"RelationAndValue", Kind::Group, W, Some,
         [](T t, Wd w) { return t.groups.members.contains(Shape(w.target)) || t.groups.depth == 0u; },
         [](R r, Wd w) { return holds(r, w.target) || (grouped(r) && r.fields.depth == 0); }},

        // A subclass's terms in a query of the superclass hold only for the
        // subclass: the other elements do not have the property.
        {"SubclassTermInSuperclassQuery", Kind::Shape, W, Some, [](T t, Wd) { return t.groups.depth == 2u; },
         [](R r, Wd) { return grouped(r) && r.fields.depth == 2; }},
        {"SubclassTermDiffersInSuperclassQuery", Kind::Shape, W, Some,
         [](T t, Wd) { return t.groups.depth != 2u; },
         [](R r, Wd) { return grouped(r) && r.fields.depth != 2; }},
        {"SubclassRelationInSuperclassQuery", Kind::Shape, W, Some,
         [](T t, Wd) { return t.groups.members.isEmpty(); }, [](R r, Wd) { return hasNoMembers(r); }},
        {"ShapeTermInQueryOfAllElements", Kind::Any, W, Some, [](T t, Wd) { return t.shapes.size == 3u; },
         [](R r, Wd) { return shape(r) && r.fields.size == 3; }},

        // Class terms hold only for their class and its subclasses.
        {"ClassTermOfTheSearchClass", Kind::Shape, W, Some, [](T, Wd) { return S::size() == 3u; },
         [](R r, Wd) { return shape(r) && r.fields.size == 3; }},
        {"ClassTermOfASubclass", Kind::Shape, W, Some, [](T, Wd) { return G::size() == 3u; },
         [](R r, Wd) { return grouped(r) && r.fields.size == 3; }},
        {"ClassTermOfASubclassDiffers", Kind::Shape, W, Some, [](T, Wd) { return G::size() != 3u; },
         [](R r, Wd) { return grouped(r) && r.fields.size != 3; }},
        {"ClassTermOfASubclassOptionalDiffers", Kind::Shape, W, Some,
         [](T, Wd) { return G::tint() != Colour::Green; },
         [](R r, Wd) { return grouped(r) && r.fields.tint != Colour::Green; }},
        {"ClassTermOfASubclassAbsent", Kind::Shape, W, Some, [](T, Wd) { return G::anchor().isAbsent(); },
         [](R r, Wd) { return grouped(r) && !r.fields.anchor; }},
        {"ClassTermOfADeeperSubclass", Kind::Shape, W, Some, [](T, Wd) { return F::hue() == Colour::Blue; },
         [](R r, Wd) { return r.kind == Kind::Frame && r.fields.hue == Colour::Blue; }},
        {"ClassTermOfTheSubclassOwnProperty", Kind::Shape, W, Some, [](T, Wd) { return G::depth() == 1u; },
         [](R r, Wd) { return grouped(r) && r.fields.depth == 1; }},
        {"ClassRelationTermEmpty", Kind::Shape, W, Some, [](T, Wd) { return G::members().isEmpty(); },
         [](R r, Wd) { return hasNoMembers(r); }},
        {"ClassRelationTermContains", Kind::Shape, W, Some,
         [](T, Wd w) { return G::members().contains(Shape(w.target)); },
         [](R r, Wd w) { return holds(r, w.target); }},
        {"NegatedClassTermHoldsOutsideItsClass", Kind::Shape, W, Some,
         [](T, Wd) { return !(G::size() == 3u); },
         [](R r, Wd) { return shape(r) && !(grouped(r) && r.fields.size == 3); }},
        {"ClassTermInQueryOfAllElements", Kind::Any, W, Some, [](T, Wd) { return S::label() == u"beta"; },
         [](R r, Wd) { return shape(r) && r.fields.label == u"beta"; }},
        {"ClassAndInstanceTerms", Kind::Shape, W, Some,
         [](T t, Wd) { return G::depth() == 1u || t.shapes.size == 0u; },
         [](R r, Wd) { return (grouped(r) && r.fields.depth == 1) || (shape(r) && r.fields.size == 0); }},
    };
}

// Each case of the table runs as a test of its own, with a World built for it.
class QueryTerms : public QueryTest, public ::testing::WithParamInterface<TermCase> {};

TEST_P(QueryTerms, FindExactlyTheMatchingElements) {
    const TermCase& c = GetParam();
    q::AbstractQuery query(world.model, classOf(c.search), c.mode);
    Terms terms(query);
    // The constraint is made here and not when the table is built, since it needs terms of this
    // query and, for the relation cases, elements of this world.
    query.where(c.make(terms, world));

    const auto expected =
        world.expected(c.search, c.mode, [&](const Record& r) { return c.expect(r, world); });
    EXPECT_EQ(run(query), expected);
    // The table must not pass vacuously: a case that holds for some holds for
    // some but not all elements of the class.
    const auto ofClass = world.expected(c.search, c.mode, [](const Record&) { return true; });
    // Being smaller than the class matters as much as not being empty: a constraint that was
    // ignored would answer the whole class and go unnoticed if the expectation were the whole
    // class too.
    if (c.outcome == Outcome::None) {
        EXPECT_TRUE(expected.empty());
    } else {
        EXPECT_FALSE(expected.empty());
        EXPECT_LT(expected.size(), ofClass.size());
    }
}

INSTANTIATE_TEST_SUITE_P(Table, QueryTerms, ::testing::ValuesIn(termCases()),
                         [](const ::testing::TestParamInfo<TermCase>& info) {
                             return std::string(info.param.name);
                         });

// Repeated calls of where narrow the result, as if joined by and. Instance terms and a class term
// are mixed: the query is of Shape, but the depth term is false for plain shapes even though it is
// a !=, so only groups and frames remain.
TEST_F(QueryTest, EveryConstraintAddedWithWhereHolds) {
    q::AbstractQuery query(world.model, Shape::metaClass(), WITH_SUBCLASSES);
    Terms terms(query);
    query.where(terms.shapes.size == 3u).where(terms.shapes.visible == true).where(G::depth() != 0u);
    EXPECT_EQ(run(query), world.expected(Kind::Shape, WITH_SUBCLASSES, [](const Record& r) {
        return grouped(r) && r.fields.size == 3 && r.fields.visible && r.fields.depth != 0;
    }));
    // Two empty lists would also be equal, so this makes sure that the comparison above had
    // something to compare.
    EXPECT_FALSE(run(query).empty());
}

// ---------------------------------------------------------------------------
// Attachments.

TEST_F(QueryTest, InstanceTermsKeepTheClassAndModeOfTheirTermsObject) {
    // Terms made for Group exactly, in a query of every shape: frames, though
    // groups, are not what those terms were made for. The constraints outlive
    // the terms object that made them.
    q::AbstractQuery query(world.model, Shape::metaClass(), WITH_SUBCLASSES);
    {
        GroupTerms exact(query, Group::metaClass(), EXACT);
        query.where(exact.depth == 2u || exact.members.isEmpty());
    }
    // A frame with depth 2 belongs to the query's class and has the property, yet it is not
    // expected: the terms were made for Group exactly, and that limit applies on top of the
    // query's own.
    EXPECT_EQ(run(query), world.expected(Kind::Shape, WITH_SUBCLASSES, [](const Record& r) {
        return r.kind == Kind::Group && (r.fields.depth == 2 || hasNoMembers(r));
    }));
    EXPECT_FALSE(run(query).empty());
}

TEST_F(QueryTest, ATermWithoutAttachmentsObjectReadsEveryElementOfItsQuery) {
    // A term with a default attachment constrains only within its query's class.
    q::AbstractQuery query(world.model, Group::metaClass(), WITH_SUBCLASSES);
    const ShapeTerms::Term<std::uint64_t> depth(q::InstanceAttachment(), Package::get().depth);
    query.where(depth == 1u);
    EXPECT_EQ(run(query), world.expected(Kind::Group, WITH_SUBCLASSES,
                                         [](const Record& r) { return r.fields.depth == 1; }));

    // In a wider query it does not hold for elements whose class lacks the
    // property, and asks them nothing.
    q::AbstractQuery wide(world.model, Shape::metaClass(), WITH_SUBCLASSES);
    // For an element with a depth one of the two halves is true; for a plain shape both are false.
    // The condition thus picks out the 150 groups and frames among the 300 shapes, and a plain
    // shape asked for its depth would raise instead.
    wide.where(depth == 1u || depth != 1u);
    EXPECT_EQ(run(wide), world.expected(Kind::Group, WITH_SUBCLASSES, [](const Record&) { return true; }));
}

TEST_F(QueryTest, ATermOfTheWrongValueTypeRaises) {
    q::AbstractQuery query(world.model, Shape::metaClass(), WITH_SUBCLASSES);
    // The term reads a boolean from a property registered as UInteger64. Neither making it nor
    // adding it to the query is expected to raise; the mismatch shows when the query runs and
    // unboxes the first value, where checkCompatible<bool> refuses a type other than Boolean.
    const ShapeTerms::Term<bool> wrong(q::InstanceAttachment(), Package::get().size);
    query.where(wrong == true);
    EXPECT_EQ(raisedKey([&] { query.execute(); }), "CannotCastIncompatibleTypes");
}

// ---------------------------------------------------------------------------
// The relation term.

TEST_F(QueryTest, RelationTermReadsTheLiveSequence) {
    // Two queries are run before, during and after a change without being built again, so their
    // answers have to come from the members as they are at each run. The second can use a class
    // term because such a term is bound to no query.
    q::AbstractQuery containing(world.model, Group::metaClass(), WITH_SUBCLASSES);
    q::AbstractQuery empty(world.model, Group::metaClass(), WITH_SUBCLASSES);
    Terms terms(containing);
    containing.where(terms.groups.members.contains(Shape(world.loner)));
    empty.where(G::members().isEmpty());
    ASSERT_TRUE(run(containing).empty());
    const std::vector<std::size_t> emptyBefore = run(empty);
    ASSERT_FALSE(emptyBefore.empty());

    // Give the loner to a group that holds nothing yet.
    const std::size_t g = emptyBefore.front();
    // A reference to the list inside the element, not a copy, so the changes below are what the
    // queries read.
    ReferenceList<Shape>& members = *groupOf(world.records[g].element).members;
    {
        Transaction t = world.model->beginTransaction();
        members.add(Shape(world.loner));
        t.commit();
    }
    EXPECT_EQ(run(containing), std::vector<std::size_t>{g});
    std::vector<std::size_t> emptyAfter = emptyBefore;
    // The group chosen was the first of the sorted indices, so removing the first entry gives the
    // groups that should still be empty.
    emptyAfter.erase(emptyAfter.begin());
    EXPECT_EQ(run(empty), emptyAfter);

    {
        Transaction t = world.model->beginTransaction();
        members.genericRemove(world.loner);
        t.commit();
    }
    EXPECT_TRUE(run(containing).empty());
    // Taking the loner out again must restore the first answer exactly, which shows that nothing
    // from the run in between was kept.
    EXPECT_EQ(run(empty), emptyBefore);
}

TEST_F(QueryTest, RelationTermKeepsItsElementAlive) {
    // A constraint for an element that is then dropped everywhere else must not
    // match an element made later, wherever that one is put.
    q::AbstractQuery query(world.model, Group::metaClass(), WITH_SUBCLASSES);
    // The world's own shapes are already counted, so only the difference from this reading says
    // anything about the element made below.
    const int before = g_live;
    {
        Shape gone(ModelElement(new ShapeImpl(world.model, Package::get().shape, Fields{})));
        // After this block the handle is gone and the element is in no group, so the constraint is
        // its only remaining holder.
        query.where(G::members().contains(gone));
    }
    EXPECT_EQ(g_live, before + 1) << "the constraint holds its element";

    // If the first element had been freed, this one could be given the same address, and a
    // constraint that compared addresses would then take it for the lost one.
    Shape later(ModelElement(new ShapeImpl(world.model, Package::get().shape, Fields{})));
    {
        Transaction t = world.model->beginTransaction();
        later->notifyCreated();
        // Putting the new shape into all groups and frames means that a mistaken match would show
        // no matter which group the query looks at.
        for (const Record& r : world.records)
            if (grouped(r)) groupOf(r.element).members->add(later);
        t.commit();
    }
    EXPECT_TRUE(run(query).empty());
}

TEST_F(QueryTest, RelationTermOverAPropertyWithoutASequenceHoldsNothing) {
    // A relation term on a single-valued property finds no elements in it
    // (and does not take the boxed number for a collection).
    q::AbstractQuery query(world.model, Shape::metaClass(), WITH_SUBCLASSES);
    const q::ConstrainableRelationWithAttachment<Shape, q::InstanceAttachment> notARelation(
        q::InstanceAttachment(), Package::get().size);
    // Both halves must be false for each shape: nothing is contained, and the property counts as
    // empty whether its number is 0 or 6. The negation in the second half means that an element
    // for which isEmpty were false would be found and fail the test.
    query.where(notARelation.contains(Shape(target())) || !notARelation.isEmpty());
    EXPECT_TRUE(run(query).empty());
}

// ---------------------------------------------------------------------------
// Validity and empty models.

TEST_F(QueryTest, InvalidElementsNeverMatch) {
    // One shape invalidated in place (still in the model), one group destroyed,
    // and a shape whose creation was rolled back.
    const Record& invalidated = world.recordOf(Kind::Shape, 1);
    // Positions count from 0, so this is the third group. With the fixed order of kinds it is
    // record 11, and the shape above is record 1.
    const Record& destroyed = world.recordOf(Kind::Group, 2);
    invalidated.element->invalidate();
    {
        Transaction t = world.model->beginTransaction();
        destroyed.element->destroy();
        t.commit();
    }
    ModelElement rolledBack;
    {
        // This block ends without a commit, so leaving it rolls back the creation. The handle
        // declared outside still refers to the element afterwards.
        Transaction t = world.model->beginTransaction();
        rolledBack = ModelElement(new ShapeImpl(world.model, Package::get().shape, invalidated.fields));
        rolledBack->notifyCreated();
    }
    // The handles now test as false although they still have their implementation objects. The
    // last loop depends on that, since it passes those objects to matches.
    ASSERT_FALSE(rolledBack);
    ASSERT_FALSE(invalidated.element);
    ASSERT_FALSE(destroyed.element);

    q::AbstractQuery all(world.model, ModelElement::metaClass(), WITH_SUBCLASSES);
    EXPECT_EQ(run(all), world.expected(Kind::Any, WITH_SUBCLASSES, [](const Record&) { return true; }));
    // Of 400 records the invalidated shape and the destroyed group are missing, which leaves 398.
    // The rolled back shape never had a record. The number is checked apart because expected uses
    // isValid itself and would not notice further losses.
    EXPECT_EQ(run(all).size(), world.records.size() - 2);

    // A constraint that the invalid shapes meet does not bring them back.
    q::AbstractQuery same(world.model, Shape::metaClass(), WITH_SUBCLASSES);
    Terms terms(same);
    // The values come from the record's copy, so they can still be read after the element was
    // invalidated. The rolled back shape was made with the same fields and would meet the
    // constraint as well.
    same.where(terms.shapes.size == invalidated.fields.size &&
               terms.shapes.label == invalidated.fields.label);
    const auto found = run(same);
    EXPECT_EQ(found, world.expected(Kind::Shape, WITH_SUBCLASSES, [&](const Record& r) {
        return shape(r) && r.fields.size == invalidated.fields.size &&
               r.fields.label == invalidated.fields.label;
    }));
    // This query has no constraint and takes in every class, so only the lost validity can make
    // matches refuse these three.
    for (const ModelElement& e : {invalidated.element, destroyed.element, rolledBack})
        EXPECT_FALSE(all.matches(*e.getImpl()));
}

TEST_F(QueryTest, EmptyModelsAndMissingClassesAnswerNothing) {
    Model empty = Model::create();
    q::AbstractQuery inEmpty(empty, Shape::metaClass(), WITH_SUBCLASSES);
    EXPECT_TRUE(inEmpty.execute().empty());
    Terms terms(inEmpty);
    // No size reaches 999, so this condition would hold for any shape there was. The empty answer
    // is due to the model and not to the constraint.
    inEmpty.where(terms.shapes.size != 999u || S::anchor().isAbsent());
    EXPECT_TRUE(inEmpty.execute().empty());

    // A default Model is a handle without a model, unlike the created but empty one above. The
    // query accepts it and answers nothing instead of raising.
    q::AbstractQuery noModel(Model(), ModelElement::metaClass(), WITH_SUBCLASSES);
    EXPECT_TRUE(noModel.execute().empty());

    // The full model is no help to a query without a class.
    q::AbstractQuery noClass(world.model, meta::Class(), WITH_SUBCLASSES);
    EXPECT_TRUE(noClass.execute().empty());
    // The direct question is refused too, even for a valid element of a model that is present,
    // since a missing class has no elements.
    EXPECT_FALSE(noClass.matches(*target().getImpl()));
}

}  // namespace
