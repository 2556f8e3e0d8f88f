// What every scripting class of the package is made of, written once: the class
// information base RZ0WrapperInfo<X> (binding release, the fixed answers), the
// class definition steps of initializeClass, the constructor, "StaticMetaClass",
// and the interning of class names. The per-class classes (XWrapper,
// XWrapper::Construct) are generated from the table and spell out only the class
// and its properties.
#pragma once

#include "bindings/Adapters.hpp"
#include "schema/Export.hpp"

#include "diagram/editor/command/Command.hpp"
#include "foundation/Alloc.hpp"
#include "host/Array.hpp"
#include "host/xobs/BindingRegistry.hpp"
#include "host/xobs/ClassInfo.hpp"
#include "host/xobs/Factory.hpp"
#include "host/xobs/Method.hpp"
#include "host/xobs/Package.hpp"
#include "host/xobs/Property.hpp"
#include "rz/Model.hpp"
#include "rz/ki/Scripting.hpp"
#include "rz/meta/Meta.hpp"
#include "schema/errors/Messages.hpp"

#include <boost/uuid/nil_generator.hpp>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>

namespace qorv::vd::command::ki {

/// The interned form of a non-null class or type name.
QORV_VD_COMMAND_API xobs::XOBInternedName internName(const char* text);

/// The interned scripting class name of a meta-class; the empty interned name
/// when it has none.
QORV_VD_COMMAND_API xobs::XOBInternedName internedClassName(const rz::zero::meta::Class& cls);

/// Number of elements of a host array (the product of its dimensions); 0 for
/// an empty array and for none.
inline std::size_t hostArrayElementCount(const hqArray* array) noexcept {
    return array ? array->elementCount() : 0;
}

/// "StaticMetaClass": answers the meta-class that the invoker's bound function
/// (X::metaClass) gives, as the host object bound to it. The first announcement
/// takes one reference on the meta-class for its binding. The answer is written
/// only where the host passed a result array; a result count of 0 becomes 1.
QORV_VD_COMMAND_API void invokeStaticMetaClass(xobs::factory::impl::Invoker* invoker, void* client,
                                               std::int32_t& resultCount, hqArray** results,
                                               std::int32_t argumentCount, hqArray* const* arguments);

/// What the host is told about a class when it is added to its package.
inline constexpr int kClassRegistrationKind = 2;

/// The body of "createIntoCommands", the composite's method (argument 1 the
/// composite, then initial values and a UUID text).
QORV_VD_COMMAND_API void invokeCreateIntoCommands(void* client, std::int32_t& resultCount, hqArray** results,
                                                  std::int32_t argumentCount, hqArray* const* arguments);

namespace detail {

/// Allocates the class information W (one calloc'd block) and hands it to the
/// package, which owns it from then on. A failed calloc throws the foundation
/// allocation failure and registers nothing.
template <class W>
void registerWrapper(xobs::XOBPackage* package) {
    package->addClass(foundation::hostNew<W>(), kClassRegistrationKind);
}

/// The scripting constructor of class X (`model opt_init opt_uuid`): resolves the
/// model of argument 1, makes a builder from the optional initial values and a
/// UUID from the optional UUID text, creates the element and binds it to the host
/// object under construction in result slot 1 with one reference.
///
/// The argument count is tested before argument 1 is read: no arguments is
/// refused like an empty argument 1 (CannotCreateWithoutModel). Initial values
/// that give a builder of another class than X are refused with InvalidValue
/// before anything is created. Without a UUID the builder gives the element a
/// fresh one. A refused call creates and binds nothing; every reference it took
/// is given back on every way out.
template <class X>
void construct(std::int32_t argumentCount, hqArray* const* arguments, hqArray** results);

/// The steps of XWrapper::initializeClass, in the order the definer is given
/// them. Every object is owned here until the definer has taken it, so a failed
/// allocation leaks nothing; what the definer took stays with it.
template <class X>
class ClassDefinition {
public:
    /// Steps 1 to 3: the base command as superclass, the factory's string types,
    /// the constructor method `Construct` named `shortName`.
    template <class Construct>
    ClassDefinition(xobs::XOBClass* definer, const char* shortName, std::type_identity<Construct>);

    /// Step 4, one property: a record with the getter of `get` and the setter of
    /// `set`, or no setter (a read-only property).
    template <class T>
    void property(const char* name, T (*get)(X*), void (*set)(X*, T));
    template <class T>
    void property(const char* name, T (*get)(X*));

    /// Step 5, the composite only: "createIntoCommands".
    template <class Method>
    void createIntoCommands();

    /// Step 6: "StaticMetaClass".
    void staticMetaClass();

private:
    template <class M>
    void addMethod(std::unique_ptr<M> method, xobs::XOBMethodSignaturePtr signature);
    template <class T>
    void addProperty(const char* name, T (*get)(X*), std::unique_ptr<xobs::factory::impl::Setter> setter);

    xobs::XOBClass* m_definer;
};

}  // namespace detail
}  // namespace qorv::vd::command::ki

namespace rz::zero::ki {

/// Base of the class information of element class X. A class information is one
/// calloc'd block (foundation::hostNew); its deleting destructor frees it with
/// utFree. Its own class definition (a method "destroy") is replaced by every
/// generated class information.
template <class X>
class RZ0WrapperInfo : public xobs::factory::HandleClassInfo<X, false> {
public:
    static void* operator new(std::size_t) = delete;
    static void operator delete(void* block) noexcept { utFree(block); }

    void initializeClass(xobs::XOBClass* definer) override;
    int reservedQuery1() const override { return 0; }
    /// Removes the binding of `bound` and, when there was one, gives back the
    /// element reference it held. An unknown or null object changes nothing.
    void destroyInstance(xobs::XOBInterface*, void* bound) override {
        const bool removed = xobs::factory::basic::BindingRegistry::remove(bound);
        if (bound && removed) static_cast<typename X::Impl*>(bound)->removeRef();
    }
    bool reservedQuery3() const override { return true; }

protected:
    RZ0WrapperInfo(std::string name, std::string qualifiedName)
        : xobs::factory::HandleClassInfo<X, false>(std::move(name), std::move(qualifiedName)) {}
};

}  // namespace rz::zero::ki

// --- definitions -----------------------------------------------------------------------

namespace qorv::vd::command::ki::detail {

/// Arguments the constructor takes as initial values: a structure or an object
/// (class id 2 or 18) with exactly one element.
inline bool isInitialValues(const hqArray* a) noexcept {
    return a && (a->classId() & ~0x10) == 2 && hostArrayElementCount(a) == 1;
}

template <class X>
std::unique_ptr<rz::zero::ModelElement::Builder> builderFrom(const hqArray* init,
                                                             const rz::zero::Model& model) {
    std::unique_ptr<rz::zero::ModelElement::Builder> builder =
        rz::zero::ki::detail::createBuilderFromStruct(init, 0, model, X::metaClass());
    // The element is taken as X without a test afterwards: a builder of any other
    // class must not get that far.
    if (!builder || builder->getMetaClass().getImpl() != X::metaClass().getImpl())
        rz::zero::reportException(rz0::messages::InvalidValue());
    return builder;
}

inline boost::uuids::uuid uuidFrom(const hqArray* a) {
    auto uuid = rz::zero::ki::detail::extractUuid(a);
    if (!uuid) rz::zero::reportException(rz0::messages::InvalidValue());
    return *uuid;
}

template <class X>
void construct(std::int32_t argumentCount, hqArray* const* arguments, hqArray** results) {
    using rz::zero::Model;
    if (argumentCount < 1 || hostArrayElementCount(arguments[0]) == 0)
        rz::zero::reportException(rz0::messages::CannotCreateWithoutModel());
    rz::zero::CountedHandle<Model::Impl> resolved;
    {
        xobs::XOBInterfacePtr host = omGetArrayElement(arguments[0], 0);
        void* bound = host->getBoundObject(internedClassName(Model::metaClass()));
        if (!bound) rz::zero::reportException(rz0::messages::CannotCreateWithoutModel());
        resolved = rz::zero::CountedHandle<Model::Impl>(static_cast<Model::Impl*>(bound));
    }
    const Model model(resolved.getImpl());
    if (!model.getImpl()->isValid()) rz::zero::reportException(rz0::messages::CannotCreateWithoutModel());

    std::unique_ptr<rz::zero::ModelElement::Builder> builder;
    boost::optional<boost::uuids::uuid> uuid;
    if (argumentCount >= 2) {
        if (isInitialValues(arguments[1]))
            builder = builderFrom<X>(arguments[1], model);
        else
            uuid = uuidFrom(arguments[1]);
        if (argumentCount >= 3) {
            if (builder)
                uuid = uuidFrom(arguments[2]);
            else if (isInitialValues(arguments[2]))
                builder = builderFrom<X>(arguments[2], model);
            else
                rz::zero::reportException(rz0::messages::InvalidValue());
        }
    }
    if (!builder) builder = X::metaClass().getImpl()->instantiateBuilder(model);

    const rz::zero::ModelElement created = builder->create(uuid.value_or(boost::uuids::nil_uuid()));
    const X element(created);
    const X second(element);
    const xobs::XOBInternedName name = element.getImpl()
                                           ? internedClassName(element.getImpl()->getMetaClass())
                                           : internedClassName(X::metaClass());
    xobs::factory::basic::BindingRegistry::announceForConstructor(element.getImpl(), name,
                                                                  results ? results[0] : nullptr, true);
    if (element.getImpl() && results && results[0] && results[0]->object(0)) element.getImpl()->addRef();
}

template <class X>
template <class Construct>
ClassDefinition<X>::ClassDefinition(xobs::XOBClass* definer, const char* shortName,
                                    std::type_identity<Construct>)
    : m_definer(definer) {
    using rz::zero::ki::scriptingClassName;
    m_definer->addSuperclass(internedClassName(diagram::editor::command::Command::metaClass()), 1, 0, 1);
    xobs::factory::detail::initStringDataTypes();
    std::unique_ptr<Construct> constructor(foundation::hostNew<Construct>(shortName));
    auto signature = xobs::factory::impl::Invoker::createSignature(
        "model opt_init opt_uuid", scriptingClassName(X::metaClass()),
        scriptingClassName(rz::zero::Model::metaClass()), "any", "any");
    signature->setOptionalArgumentCount(2);
    addMethod(std::move(constructor), std::move(signature));
}

template <class X>
template <class M>
void ClassDefinition<X>::addMethod(std::unique_ptr<M> method, xobs::XOBMethodSignaturePtr signature) {
    method->setMethodSignature(std::move(signature));
    m_definer->addMethod(method.release());
}

template <class X>
template <class T>
void ClassDefinition<X>::property(const char* name, T (*get)(X*), void (*set)(X*, T)) {
    addProperty(name, get,
                std::make_unique<xobs::factory::impl::AdaptedClassSetter<T, X, void (*)(X*, T)>>(set));
}

template <class X>
template <class T>
void ClassDefinition<X>::property(const char* name, T (*get)(X*)) {
    addProperty(name, get, nullptr);
}

template <class X>
template <class T>
void ClassDefinition<X>::addProperty(const char* name, T (*get)(X*),
                                     std::unique_ptr<xobs::factory::impl::Setter> setter) {
    using namespace xobs::factory::impl;
    auto getter = std::make_unique<AdaptedClassGetter<T, X, T (*)(X*), T>>(get);
    auto record = std::make_unique<PropertyImpl>(name, "", 0x800u, std::move(getter), std::move(setter));
    m_definer->addProperty(record.release());
}

template <class X>
template <class Method>
void ClassDefinition<X>::createIntoCommands() {
    using rz::zero::ki::scriptingClassName;
    std::unique_ptr<Method> method(foundation::hostNew<Method>());
    auto signature = xobs::factory::impl::Invoker::createSignature(
        "", scriptingClassName(diagram::editor::command::Command::metaClass()),
        scriptingClassName(X::metaClass()), "any", "char");
    signature->setOptionalArgumentCount(2);
    addMethod(std::move(method), std::move(signature));
}

template <class X>
void ClassDefinition<X>::staticMetaClass() {
    using xobs::factory::impl::Invoker;
    Invoker invoker;
    invoker.invoke = &invokeStaticMetaClass;
    invoker.bound = reinterpret_cast<Invoker::BoundFunction>(&X::metaClass);
    std::unique_ptr<xobs::factory::impl::MethodImpl> method(
        foundation::hostNew<xobs::factory::impl::MethodImpl>("StaticMetaClass", 0x208u, "", invoker));
    addMethod(std::move(method),
              Invoker::createSignature(
                  "", rz::zero::ki::scriptingClassName(rz::zero::meta::Class::metaClass()), nullptr));
}

}  // namespace qorv::vd::command::ki::detail

namespace rz::zero::ki {

namespace detail {
/// "destroy" of the framework's own class definition: destroys the element bound
/// to argument 1.
template <class X>
void invokeDestroy(xobs::factory::impl::Invoker*, void*, std::int32_t&, hqArray**, std::int32_t argumentCount,
                   hqArray* const* arguments) {
    if (argumentCount < 1 || qorv::vd::command::ki::hostArrayElementCount(arguments[0]) == 0)
        xobs::factory::impl::throwInvalidHandle();
    xobs::XOBInterfacePtr host = omGetArrayElement(arguments[0], 0);
    auto* bound = static_cast<typename X::Impl*>(
        host->getBoundObject(qorv::vd::command::ki::internedClassName(X::metaClass())));
    if (!bound) xobs::factory::impl::throwInvalidHandle();
    X element(bound);
    element.getImpl()->destroy();
}
}  // namespace detail

template <class X>
void RZ0WrapperInfo<X>::initializeClass(xobs::XOBClass* definer) {
    xobs::factory::impl::Invoker invoker;
    invoker.invoke = &detail::invokeDestroy<X>;
    std::unique_ptr<xobs::factory::impl::MethodImpl> method(
        foundation::hostNew<xobs::factory::impl::MethodImpl>("destroy", 0x1000u, "", invoker));
    method->setMethodSignature(xobs::factory::impl::Invoker::createSignature("", nullptr, nullptr));
    definer->addMethod(method.release());
}

}  // namespace rz::zero::ki
