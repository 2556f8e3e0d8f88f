#include "schema/Factories.hpp"

#include <iterator>

namespace schema {

#define QORV_VD_COMMAND_CLASS(Name, Namespace, Dotted, Count)                                                  \
    template std::unique_ptr<rz::zero::ModelElement::Builder> builderFactory<Namespace::Name>(                \
        const rz::zero::Model&);                                                                              \
    template rz::zero::AbstractOwnedCollection* collectionFactory<Namespace::Name>(const rz::zero::ModelElement&, \
                                                                                  const rz::zero::meta::Property&);
#include "schema/CommandClasses.gen.inc"
#undef QORV_VD_COMMAND_CLASS

namespace {

// In registration order: the command classes, then the test class, as the rows.
const Factories kFactories[] = {
#define QORV_VD_COMMAND_CLASS(Name, Namespace, Dotted, Count) \
    {&collectionFactory<Namespace::Name>, &builderFactory<Namespace::Name>},
#include "schema/CommandClasses.gen.inc"
#undef QORV_VD_COMMAND_CLASS
};

static_assert(std::size(kFactories) == std::size(kCommandClasses) + std::size(kTestClasses));

}  // namespace

const Factories& factoriesOf(const ClassRow& row) {
    const ClassRow* r = &row;
    if (r >= std::begin(kCommandClasses) && r < std::end(kCommandClasses)) return kFactories[r - kCommandClasses];
    return kFactories[std::size(kCommandClasses) + (r - kTestClasses)];
}

}  // namespace schema
