// Element builders: collect property values of a new element, then create it.
#pragma once

#include "rz/ModelElement.hpp"
#include "rz/ModelHandle.hpp"

#include <boost/dynamic_bitset.hpp>

#include <cstddef>

namespace rz::zero {

class ModelElement::Builder {
public:
    class Orchestrator;

    Builder(const Model& model, std::size_t propertyCount);
    Builder(const Builder&) = delete;
    Builder& operator=(const Builder&) = delete;
    virtual ~Builder();

    const Model& getModel() const noexcept;
    void setModel(const Model& model);
    /// Bit i records that the value of property index i was set.
    boost::dynamic_bitset<>& wasSet() noexcept { return m_wasSet; }
    const boost::dynamic_bitset<>& wasSet() const noexcept { return m_wasSet; }
    Orchestrator* getOrchestrator() const noexcept { return m_orchestrator; }

    /// Creates the element under `uuid`; the result holds one reference.
    virtual ModelElement create(const boost::uuids::uuid& uuid) = 0;

protected:
    Model m_model;
    boost::dynamic_bitset<> m_wasSet;
    Orchestrator* m_orchestrator = nullptr;
};

}  // namespace rz::zero
