// vdhost: an example host. It loads the plug-in the way the host application
// does (dlopen, then the exported load hook), initialises the scripting
// packages the hook registered, and then uses the command package's C++
// interface as the editor's other libraries do.
//
//   vdhost [schema]   print the registered schema of qorv.vd.command
//   vdhost demo       build one command of every class through the reflective
//                     builders and print each through reflective reads
#include "Demo.hpp"

#include "foundation/core/except/Exception.hpp"
#include "foundation/i18n.hpp"
#include "host/xobs/Package.hpp"
#include "schema/MetaPackageQorvCommands.hpp"

#include <boost/uuid/uuid_io.hpp>

#include <dlfcn.h>

#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

using namespace rz::zero;
using namespace rz::zero::meta;

namespace {

std::string utf8(const std::u16string& s) { return fl::i18n::ustring_to_utf8(s); }
std::string uuid(const ModelElement& e) { return boost::uuids::to_string(e.getImpl()->getUuid()); }

const char* multiplicity(ValueFlags f) {
    switch (f) {
        case ValueFlags::Optional:
            return "optional [0..1]";
        case ValueFlags::Single:
            return "single [1]";
        case ValueFlags::Sequence:
            return "sequence [0..*]";
    }
    return "?";
}

/// Loads the plug-in and runs its load hook, as the host does.
void* loadPlugin(const char* path) {
    void* handle = dlopen(path, RTLD_NOW | RTLD_GLOBAL);
    if (!handle) throw std::runtime_error(std::string("cannot load the plug-in: ") + dlerror());
    using Hook = void (*)();
    auto init = reinterpret_cast<Hook>(dlsym(handle, "VXInitialize_qorv_vd_command"));
    if (!init) throw std::runtime_error("the plug-in has no load hook VXInitialize_qorv_vd_command");
    init();
    // The host initialises the packages the hook registered: this registers
    // their scripting classes.
    xobs::XOBPackage::initializeAll();
    return handle;
}

void printScriptingPackages() {
    for (const char* name : {"qorv.vd.command", "qorv.vd.command.test"}) {
        xobs::XOBPackage* pkg = xobs::XOBPackage::getPackage(xobs::internal::makeInterned(name));
        if (!pkg) throw std::runtime_error(std::string("scripting package not registered: ") + name);
        std::cout << "scripting package " << pkg->getFullName() << ": " << pkg->getClasses().size()
                  << " classes\n";
    }
}

const char* yesNo(bool b) { return b ? "yes" : "no"; }

std::string defaultText(const Property::Impl& p) {
    if (!p.hasDefaultValue()) return "not set";
    return p.getDefaultValue() ? "\"" + utf8(*p.getDefaultValue()) + "\"" : "empty";
}

void printClass(const Class& cls, const std::string& indent) {
    Class::Impl* c = cls.getImpl();
    std::cout << indent << "class " << c->getDottedName() << "\n"
              << indent << "  uuid " << uuid(cls) << "  hidden " << yesNo(c->isXobsHidden()) << "\n";
    for (const Property& prop : c->getOwnedProperties()) {
        Property::Impl* p = prop.getImpl();
        std::cout << indent << "  property " << p->getIndex() << " " << utf8(p->getName()) << " : "
                  << (p->getType() ? utf8(p->getType().getImpl()->getQualifiedName()) : std::string("?"))
                  << "\n"
                  << indent << "    multiplicity " << multiplicity(p->getMultiplicity()) << "  containment "
                  << yesNo(p->isContainment()) << "  ordered " << yesNo(p->isOrdered()) << "  unique "
                  << yesNo(p->isUnique()) << "  default " << defaultText(*p) << "\n"
                  << indent << "    uuid " << uuid(prop) << "\n";
    }
}

void printPackage(const Package& pkg, const std::string& indent) {
    Package::Impl* p = pkg.getImpl();
    std::cout << indent << "package \"" << utf8(p->getName()) << "\"\n"
              << indent << "  uri " << utf8(p->getUri()) << "\n";
    for (const Type& t : p->getOwnedTypes())
        if (auto* cls = dynamic_cast<Class::Impl*>(t.getImpl())) printClass(Class(cls), indent + "  ");
    for (const Package& sub : p->getSubPackages()) printPackage(sub, indent + "  ");
}

int printSchema() {
    printScriptingPackages();
    MetaPackageQorvCommands* mp = MetaPackageQorvCommands::getInstance();
    Package::Impl* root = mp->m_root.getImpl();
    std::cout << "root package \"" << utf8(root->getName()) << "\"\n"
              << "  uuid " << uuid(mp->m_root) << "\n"
              << "  uri " << utf8(root->getUri()) << "\n";
    for (const std::u16string& uri : root->getImportedPackageURIs().values())
        std::cout << "  imports " << utf8(uri) << "\n";
    for (const Package& sub : root->getSubPackages()) printPackage(sub, "");
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string command = argc > 1 ? argv[1] : "schema";
    try {
        void* plugin = loadPlugin(QORV_VD_COMMAND_PLUGIN);
        (void)plugin;  // stays loaded for the life of the process, as in the host
        if (command == "schema") return printSchema();
        if (command == "demo") {
            vdhost::runDemo(std::cout);
            return 0;
        }
        std::cerr << "usage: vdhost [schema|demo]\n";
        return 2;
    } catch (const foundation::core::except::IMsgIDException& e) {
        std::cerr << "vdhost: " << utf8(e.GetUnicodeMessageTxt()) << "\n";
    } catch (const std::exception& e) {
        std::cerr << "vdhost: " << e.what() << "\n";
    }
    return 1;
}
