// Element builders: collect property values of a new element, then create it in
// one step. An orchestrator brackets one creation (the element and any nested
// elements it creates) in a transaction of the builder's model and remembers the
// element made for each builder that takes part.
#pragma once

#include "rz/ModelElement.hpp"
#include "rz/ModelHandle.hpp"
#include "rz/Value.hpp"

#include <boost/dynamic_bitset.hpp>
#include <boost/uuid/uuid.hpp>

#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

namespace rz::zero {

class Transaction;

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
    /// The orchestration this builder takes part in, or null.
    Orchestrator* getOrchestrator() const noexcept { return m_orchestrator; }

    /// The class of the element this builder creates.
    virtual const meta::Class& getMetaClass() const = 0;

    /// Values that no part of a concrete builder takes end here: the framework
    /// refuses them with NoSuchProperty naming the property, so a value is never
    /// dropped silently. A refused nested builder stays with the caller.
    virtual void setOrAdd(const meta::Property& property, const Value& value);
    virtual void setOrAdd(const meta::Property& property, std::unique_ptr<Builder>& nested);

    /// Creates the element under `uuid` (a fresh UUID for the nil UUID, so that
    /// elements built without one never share it); the result holds one
    /// reference. Inside an orchestration the element is recorded for this
    /// builder, and creating again answers that element. An empty model raises
    /// CannotCreateWithoutModel.
    ModelElement create(const boost::uuids::uuid& uuid);

    /// Creates, through this builder, an element of its class that stands for
    /// `id` as a proxy. The proxy is not announced to the model.
    ModelElement createProxy(const ProxyId& id);

protected:
    /// The class-specific creation: with `unannounced` the element is neither
    /// announced nor asked to create what it contains.
    virtual ModelElement doCreate(bool unannounced, const boost::uuids::uuid& uuid) = 0;

    Model m_model;
    boost::dynamic_bitset<> m_wasSet;
    Orchestrator* m_orchestrator = nullptr;

private:
    friend class Orchestrator;
};

/// One orchestrated creation. Constructed on the outermost builder, it attaches
/// itself to that builder and opens a transaction on the builder's model; nested
/// builders join with addBuilder. commit() makes the creation final; destroying
/// it without commit() abandons the transaction, which takes the elements made
/// in it out of the model again. Every builder it attached is detached again
/// when it is destroyed.
class ModelElement::Builder::Orchestrator {
public:
    explicit Orchestrator(Builder& builder);
    Orchestrator(const Orchestrator&) = delete;
    Orchestrator& operator=(const Orchestrator&) = delete;
    ~Orchestrator();

    /// Lets `builder` take part: it is attached to this orchestration and, when it
    /// has no model yet, gets the model of the orchestration.
    void addBuilder(Builder& builder);
    /// The element already created for `builder` in this orchestration, or an
    /// empty handle.
    ModelElement getCreatedElement(const Builder& builder) const;
    /// Records the element created for `builder`.
    void setCreatedElement(const Builder& builder, const ModelElement& element);
    void commit();

private:
    Model m_model;
    std::unique_ptr<Transaction> m_transaction;
    std::vector<Builder*> m_builders;
    std::vector<std::pair<const Builder*, ModelElement>> m_created;
};

}  // namespace rz::zero
