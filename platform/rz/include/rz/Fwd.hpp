// Forward declarations of the modelling framework.
#pragma once

namespace rz::zero {
class ElementImpl;
class ModelElement;
class Model;
class Transaction;
class Value;
class ValueMeta;
class AbstractOwnedCollection;
class ReferenceCollection;
class GenericCollectionInterface;
class ProxyId;
namespace meta {
class Type;
class StructuredType;
class Class;
class Property;
class Package;
class PrimitiveType;
class MetaRegistry;
class PropertySerializerRegistry;
class AbstractMetaPackage;
}  // namespace meta
}  // namespace rz::zero
