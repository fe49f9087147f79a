#pragma once
// Decodes the room server's synchronised state without generated classes:
// the types come from the reflection the server sends when a client joins
// (itself a full state of a fixed meta-schema), then every full state and
// patch is applied to a tree of instances kept by reference id, with maps,
// arrays, sets, shared instances, reference counts and deletes as the
// encoder means them. The tree is read back as JSON text.
//
// Malformed input (a short buffer, an unknown reference or type id, a field
// the type lacks, an index beyond reason) fails the decode with a message and
// never crashes; the tree is then not to be trusted until the next full
// state. Not thread-safe; one decoder per connection.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/net/wire.h"

namespace orvistar::platform::net {

enum class CollectionKind { None, Map, Array, Set, Collection };

struct SchemaField {
    std::string name;
    std::string primitive;  // the primitive's name for a primitive field or element
    int childType = -1;  // a Schema child or element type, -1 for a primitive
    CollectionKind collection = CollectionKind::None;
};

struct SchemaType {
    std::vector<SchemaField> fields;  // inherited fields first, by wire index
};

struct TypeTable {
    std::map<int, SchemaType> types;
    int rootType = 0;
};

// The type table from the reflection bytes of a JOIN_ROOM frame.
struct ReflectionResult {
    std::optional<TypeTable> table;
    std::string error;
};
ReflectionResult DecodeReflection(ByteView bytes);

class SchemaDecoder {
public:
    explicit SchemaDecoder(TypeTable table);
    ~SchemaDecoder();
    SchemaDecoder(SchemaDecoder&&) noexcept;
    SchemaDecoder& operator=(SchemaDecoder&&) noexcept;

    // Drops every instance: the next full state builds the tree anew.
    void Reset();
    // Applies a full state or a patch; an empty string on success.
    std::string Apply(ByteView bytes);
    // The tree from the root as JSON text, unset fields left out.
    std::string ToJson() const;

    size_t InstanceCount() const { return refs_.size(); }

private:
    struct Slot;
    struct Instance;

    Instance* Find(int refId);
    void AddRef(int refId, bool increment);
    void RemoveRef(int refId);
    void CollectGarbage();
    // The value of an operation other than a plain delete; `shape` is the
    // field (or, for a collection, its element) being written.
    bool DecodeValue(ByteReader& r, int op, const SchemaField& shape, bool isElement, const Slot& previous, Slot& out);
    // What an operation at `index` does before its value: a delete drops the
    // old value (and its reference); then the value, unless a plain delete.
    bool Operate(ByteReader& r, Instance& ref, int op, int index, const SchemaField& shape, bool isElement,
                 Slot& previous, Slot& value);
    bool SchemaOperation(ByteReader& r, Instance& ref);
    bool KeyValueOperation(ByteReader& r, Instance& ref);
    bool ArrayOperation(ByteReader& r, Instance& ref);
    bool AppendSlot(const Slot& slot, std::string& out, int depth) const;
    bool AppendInstance(const Instance& ref, std::string& out, int depth) const;

    TypeTable table_;
    std::unordered_map<int, std::unique_ptr<Instance>> refs_;
    std::unordered_map<int, int> refCount_;
    std::vector<int> deleted_;
    mutable std::string error_;
};

}  // namespace orvistar::platform::net
