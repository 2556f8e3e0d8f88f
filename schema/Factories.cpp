// The exported instance of each factory per class, so that the registered
// functions are the ones callers name (declared in schema/Factories.gen.hpp).
#include "schema/Factories.hpp"

namespace schema {

#include "schema/FactoryInstances.gen.inc"

}  // namespace schema
