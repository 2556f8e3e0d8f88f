// "createIntoCommands" of the composite command's scripting class.
//
// NOT YET BUILT: the method raises "rz0:messages" "NotImplemented" until nested
// creation from scripts lands.
#include "bindings/CompositeCommandWrapper.gen.hpp"

#include "rz/Error.hpp"

namespace qorv::vd::command::ki {

void invokeCreateIntoCommands(void*, std::int32_t&, hqArray**, std::int32_t, hqArray* const*) {
    rz::zero::detail::raise("NotImplemented", {u"createIntoCommands"});
}

}  // namespace qorv::vd::command::ki
