/*
 * Installs, once per dotted name, the class information through which the host handles scripting
 * objects bound to model elements. When the host destroys such an object, the binding is removed
 * and the element's reference given back.
 */
#include "rz/ki/ElementClasses.hpp"

#include "host/xobs/BindingRegistry.hpp"
#include "host/xobs/ClassInfo.hpp"
#include "host/xobs/Package.hpp"
#include "rz/ModelElement.hpp"

#include <memory>
#include <mutex>
#include <set>

namespace rz::zero::ki {

namespace {

class ElementClassInfo final : public xobs::factory::XobsFactoryClassInfo {
public:
    explicit ElementClassInfo(const std::string& dotted)
        : XobsFactoryClassInfo(dotted.substr(dotted.rfind('.') + 1), dotted) {}

    void initializeClass(xobs::XOBClass*) override {}
    int reservedQuery1() const override { return 0; }
    // The reference is released just when the registry confirms the removal, so a repeated call
    // can't release it twice.
    void destroyInstance(xobs::XOBInterface*, void* bound) override {
        if (bound && xobs::factory::basic::BindingRegistry::remove(bound))
            static_cast<ModelElement::Impl*>(bound)->removeRef();
    }
    bool reservedQuery3() const override { return true; }
};

}  // namespace

void installElementClass(const std::string& dottedName) {
    static std::mutex mutex;
    static std::set<std::string> installed;
    std::lock_guard lock(mutex);
    // The insertion doubles as the test for an earlier installation; both happen under the lock.
    if (dottedName.empty() || !installed.insert(dottedName).second) return;
    xobs::installShippedClassInfo(dottedName, std::make_unique<ElementClassInfo>(dottedName));
}

}  // namespace rz::zero::ki
