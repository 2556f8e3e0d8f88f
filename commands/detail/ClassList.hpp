// A list of element classes as a type: the generated class lists of the package
// (commands/Commands.gen.hpp) and of each class's own properties (X::Row) are
// ClassLists, which generic code and tests walk or expand.
#pragma once

#include <cstddef>
#include <type_traits>

namespace qorv::vd::command::detail {

template <class... X>
struct ClassList {
    static constexpr std::size_t size = sizeof...(X);

    /// Calls `f(std::type_identity<X>{})` for each X, in order.
    template <class F>
    static void forEach(F&& f) {
        (f(std::type_identity<X>{}), ...);
    }

    /// The list's types as the arguments of another template.
    template <template <class...> class T>
    using apply = T<X...>;
};

}  // namespace qorv::vd::command::detail
