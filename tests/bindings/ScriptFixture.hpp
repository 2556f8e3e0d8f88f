// Fixture of the scripting tests: a fresh host with the framework's scripting
// classes and both command packages registered and initialised, a model for the
// script, and the check that host arrays, host objects, bindings and calloc
// blocks are back where they were when the test ends.
#pragma once

#include "bindings/ScriptClasses.gen.hpp"
#include "commands/test/Unknown.hpp"
#include "foundation/Alloc.hpp"
#include "host/hq.hpp"
#include "host/script/Driver.hpp"
#include "host/xobs/BindingRegistry.hpp"
#include "host/xobs/Package.hpp"
#include "host/xobs/Testing.hpp"
#include "rz/Model.hpp"
#include "rz/ki/Scripting.hpp"
#include "schema/LoadHooks.hpp"
#include "support/Raised.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace bindings_test {

using xobs::factory::basic::BindingRegistry;
using xobs::script::Driver;
using xobs::script::Value;

inline xobs::XOBInternedName interned(const std::string& s) {
    return xobs::internal::makeInterned(std::string(s));
}

/// The class of that dotted name, defined.
inline xobs::XOBClass* classNamed(const std::string& dotted) {
    return xobs::XOBClass::getClass(interned(dotted), nullptr);
}

/// The short name of a dotted name.
inline std::string shortName(const std::string& dotted) { return dotted.substr(dotted.rfind('.') + 1); }

/// The dotted names of every scripting class, in registration order.
inline std::vector<std::string> allClasses() {
    std::vector<std::string> out;
    for (const auto& r : qorv::vd::command::ki::classRegistrations()) out.emplace_back(r.qualifiedName);
    return out;
}

/// The element bound to the host object of a script value (elements are bound
/// as their class's implementation, whose base is the element implementation).
inline rz::zero::ModelElement::Impl* boundElement(const Value& object) {
    xobs::XOBInterface* host = object.object();
    return host ? static_cast<rz::zero::ModelElement::Impl*>(host->boundObject()) : nullptr;
}

class ScriptTest : public ::testing::Test {
protected:
    void SetUp() override {
        xobs::testing::resetHost();
        foundation::setCallocFailAfter(-1);
        m_blocks = foundation::liveHostBlocks();
        rz::zero::ki::installFrameworkClasses();
        omSetXobsUsingUSM(true);
        VXInitialize_qorv_vd_command();
        xobs::XOBPackage::initializeAll();
        m_model = rz::zero::Model::create();
        m_arrays = hqLiveArrays();
        m_objects = xobs::XOBInterface::liveObjects();
        m_bindings = BindingRegistry::size();
    }

    void TearDown() override {
        EXPECT_EQ(hqLiveArrays(), m_arrays) << "host arrays outlived the test";
        EXPECT_EQ(xobs::XOBInterface::liveObjects(), m_objects) << "host objects outlived the test";
        EXPECT_EQ(BindingRegistry::size(), m_bindings) << "bindings outlived the test";
        foundation::setCallocFailAfter(-1);
        xobs::testing::resetHost();
        EXPECT_EQ(foundation::liveHostBlocks(), m_blocks) << "calloc blocks outlived the host";
    }

    /// The references the model and its records hold on an element it was given
    /// in a transaction of its own.
    std::int32_t modelShare() const {
        rz::zero::Model scratch = rz::zero::Model::create();
        const rz::zero::ModelElement e =
            qorv::vd::command::test::Unknown::create(scratch, rz::zero::ElementImpl::generateNewUuid());
        return e.getImpl()->refCount() - 1;
    }

    /// The model as the script holds it.
    Value modelObject() const { return Value(rz::zero::ki::announceModel(m_model)); }

    /// The arguments of a constructor call: the model, then the rest.
    std::vector<Value> withModel(std::vector<Value> rest = {}) const {
        std::vector<Value> args;
        args.push_back(modelObject());
        for (Value& v : rest) args.push_back(std::move(v));
        return args;
    }

    rz::zero::Model m_model;
    long m_arrays = 0, m_objects = 0, m_blocks = 0;
    std::size_t m_bindings = 0;
};

}  // namespace bindings_test
