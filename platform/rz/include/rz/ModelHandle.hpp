// The counted handle of a model; the model itself is in rz/Model.hpp.
#pragma once

#include "rz/Fwd.hpp"

#include <utility>

namespace rz::zero {

class Model {
public:
    class Impl;
    class Freezer;
    class Thawer;

    Model() noexcept = default;
    explicit Model(Impl* impl) noexcept;
    Model(const Model& o) noexcept;
    Model(Model&& o) noexcept : m_impl(o.m_impl) { o.m_impl = nullptr; }
    Model& operator=(Model o) noexcept {
        std::swap(m_impl, o.m_impl);
        return *this;
    }
    ~Model();

    /// A new empty model registered in the process-wide model table.
    static Model create();

    Impl* getImpl() const noexcept { return m_impl; }
    Impl* operator->() const noexcept { return m_impl; }
    explicit operator bool() const noexcept { return m_impl != nullptr; }
    friend bool operator==(const Model& a, const Model& b) noexcept { return a.m_impl == b.m_impl; }

    /// The meta-class of models.
    static const meta::Class& metaClass();

private:
    Impl* m_impl = nullptr;
};

}  // namespace rz::zero
