/*
 * Applies binary state patches to a tree of instances and renders the tree as JSON. Apply walks
 * the bytes with one current instance, starting at the root with id 0, and hands each operation to
 * the method for that instance's kind; Operate and DecodeValue then release the old value and read
 * the new one. Instances live in refs_ and name each other by id, while refCount_ and deleted_
 * decide which ones CollectGarbage frees after a patch. DecodeReflection runs the same decoder
 * over a fixed meta-schema to build the type table for the real state.
 */
#include "platform/net/schema_decoder.h"

#include <algorithm>
#include <cmath>

#include "engine/json/json.h"

namespace orvistar::platform::net {

namespace {

// Operation bytes.
constexpr int kAdd = 0x80;
constexpr int kReplace = 0x00;
constexpr int kDelete = 0x40;
constexpr int kDeleteAndMove = 0x60;
// The add and delete bits together. Code that tests a single bit with a mask therefore sees this
// operation as both an add and a delete.
constexpr int kDeleteAndAdd = 0xc0;
constexpr int kClear = 10;
constexpr int kReverse = 15;
constexpr int kDeleteByRefId = 33;
// 129 is 0x81, so the add bit is set and DecodeValue treats the value as an add, while a
// comparison with kAdd itself stays false.
constexpr int kAddByRefId = 129;
// Apply looks for this byte before it reads an operation, so no structure operation can use it; it
// would otherwise read as delete-and-add on field 63.
constexpr int kSwitchToStructure = 0xff;
constexpr int kTypeId = 0xd5;

// Bounds that keep hostile input from exhausting memory or the stack.
constexpr size_t kMaxInstances = 1 << 16;
// An array write resizes the list to index + 1, so the index alone decides how much memory one
// operation can claim.
constexpr double kMaxArrayIndex = 1 << 16;
// Decoding is a flat loop; it is the rendering that recurses. The limit also ends it when
// instances refer to each other in a circle.
constexpr int kMaxDepth = 64;

// False for NaN, infinity, fractions and negatives. Callers check this before casting to int,
// since casting a double that does not fit is undefined.
bool WholeIndex(double n, double max) { return std::floor(n) == n && n >= 0 && n <= max; }

}  // namespace

// One stored value, where kind says which member counts. The other members must keep their
// defaults because the defaulted comparison looks at all of them. A slot without a reference has
// ref -1, which never equals an id read from the wire.
struct SchemaDecoder::Slot {
    enum class Kind { Empty, Bool, Number, String, Ref };
    Kind kind = Kind::Empty;
    bool boolean = false;
    double number = 0;
    std::string text;
    int ref = -1;

    bool IsRef() const { return kind == Kind::Ref; }
    bool operator==(const Slot&) const = default;
};

// A structure or a collection, told apart by kind, with None meaning a structure. Only the
// containers of that kind are filled. Children are held as ids in slots, not as pointers, so
// destroying an instance does not touch its children.
struct SchemaDecoder::Instance {
    CollectionKind kind = CollectionKind::None;
    int type = -1;  // the Schema type of a structure
    SchemaField element;  // a collection's element shape
    std::vector<Slot> fields;  // structure
    std::vector<Slot> items;  // array; Empty is a hole
    bool needsCompaction = false;
    // A key comes over the wire only with an add; later operations name the entry by index, and
    // this list leads back to the key.
    std::vector<std::pair<int, std::string>> mapKeys;  // map: index -> key
    std::vector<std::pair<std::string, Slot>> mapEntries;  // map, insertion order
    std::vector<std::pair<int, Slot>> indexed;  // set, collection

    const std::string* KeyOf(int index) const {
        for (const auto& [i, k] : mapKeys)
            if (i == index) return &k;
        return nullptr;
    }
    Slot* MapValue(const std::string& key) {
        for (auto& [k, v] : mapEntries)
            if (k == key) return &v;
        return nullptr;
    }
    Slot* Indexed(int index) {
        for (auto& [i, v] : indexed)
            if (i == index) return &v;
        return nullptr;
    }
    // The value at a wire index, as the encoder's index addresses it.
    Slot Get(int index) {
        // Returns a copy, because Operate deletes from the container while the old value is still
        // needed.
        switch (kind) {
            case CollectionKind::None:
                return index >= 0 && index < static_cast<int>(fields.size()) ? fields[index] : Slot{};
            case CollectionKind::Array:
                return index >= 0 && index < static_cast<int>(items.size()) ? items[index] : Slot{};
            case CollectionKind::Map: {
                const auto* key = KeyOf(index);
                Slot* v = key ? MapValue(*key) : nullptr;
                return v ? *v : Slot{};
            }
            default: {
                Slot* v = Indexed(index);
                return v ? *v : Slot{};
            }
        }
    }
    // Removes the value only; reference counts are the caller's job.
    void DeleteAt(int index) {
        switch (kind) {
            case CollectionKind::None:
                if (index >= 0 && index < static_cast<int>(fields.size())) fields[index] = {};
                break;
            case CollectionKind::Array:
                // Leaves a hole so that later indexes in the same run still fit. With [A, B, C],
                // deleting 0 and then 1 must remove A and B; closing the gap at once would make
                // the second delete hit C.
                if (index >= 0 && index < static_cast<int>(items.size())) items[index] = {};
                needsCompaction = true;
                break;
            case CollectionKind::Map: {
                auto k = std::find_if(mapKeys.begin(), mapKeys.end(), [&](const auto& e) { return e.first == index; });
                if (k == mapKeys.end()) break;
                // k still holds the key being compared, so the entry has to go before the key
                // record does.
                std::erase_if(mapEntries, [&](const auto& e) { return e.first == k->second; });
                mapKeys.erase(k);
                break;
            }
            default: std::erase_if(indexed, [&](const auto& e) { return e.first == index; });
        }
    }
    void Clear() {
        items.clear();
        mapKeys.clear();
        mapEntries.clear();
        indexed.clear();
        needsCompaction = false;
    }
    // Holes left by deletes close when decoding leaves the array.
    void EndDecode() {
        if (kind != CollectionKind::Array || !needsCompaction) return;
        needsCompaction = false;
        std::erase_if(items, [](const Slot& s) { return s.kind == Slot::Kind::Empty; });
    }
    // Every child reference, for the garbage collector.
    template <class F>
    void ForEachRef(F f) const {
        for (const auto& s : fields)
            if (s.IsRef()) f(s.ref);
        for (const auto& s : items)
            if (s.IsRef()) f(s.ref);
        for (const auto& [k, s] : mapEntries)
            if (s.IsRef()) f(s.ref);
        for (const auto& [i, s] : indexed)
            if (s.IsRef()) f(s.ref);
    }
};

SchemaDecoder::SchemaDecoder(TypeTable table) : table_(std::move(table)) { Reset(); }
// The destructor and moves are defaulted here, where Instance is a complete type, as destroying a
// unique_ptr to it requires.
SchemaDecoder::~SchemaDecoder() = default;
SchemaDecoder::SchemaDecoder(SchemaDecoder&&) noexcept = default;
SchemaDecoder& SchemaDecoder::operator=(SchemaDecoder&&) noexcept = default;

// Starts over with an empty root under id 0. Its one reference belongs to no slot, and its fields
// are sized from the table so that a field index can address them directly.
void SchemaDecoder::Reset() {
    refs_.clear();
    refCount_.clear();
    deleted_.clear();
    auto root = std::make_unique<Instance>();
    root->type = table_.rootType;
    auto it = table_.types.find(table_.rootType);
    if (it != table_.types.end()) root->fields.resize(it->second.fields.size());
    refs_.emplace(0, std::move(root));
    refCount_[0] = 1;
}

// Gives a pointer that refs_ keeps owning. The instance sits behind a unique_ptr and does not move
// when refs_ grows, so Apply can hold its current instance while new ones are added.
SchemaDecoder::Instance* SchemaDecoder::Find(int refId) {
    auto it = refs_.find(refId);
    return it == refs_.end() ? nullptr : it->second.get();
}

// Taking the id off the deleted list matters even without an increment: an instance released
// earlier in a patch and then used again must survive the collection at its end.
void SchemaDecoder::AddRef(int refId, bool increment) {
    if (increment) ++refCount_[refId];
    std::erase(deleted_, refId);
}

// At zero the instance is only queued, not freed, since a later operation in the same patch may
// add it elsewhere. A count already at zero is left alone, so an id is not queued twice.
void SchemaDecoder::RemoveRef(int refId) {
    auto it = refCount_.find(refId);
    if (it == refCount_.end() || it->second <= 0) return;
    if (--it->second <= 0) deleted_.push_back(refId);
}

void SchemaDecoder::CollectGarbage() {
    // An index is used because RemoveRef may append to the list and invalidate iterators. Freeing
    // a map that holds the last reference to instance 7 appends 7, and the loop reaches it in
    // turn.
    for (size_t i = 0; i < deleted_.size(); ++i) {  // grows while collecting
        const int refId = deleted_[i];
        // The root is never freed.
        if (refId == 0 || refCount_[refId] > 0) continue;
        if (auto* ref = Find(refId)) {
            ref->ForEachRef([&](int child) {
                if (std::find(deleted_.begin(), deleted_.end(), child) == deleted_.end()) RemoveRef(child);
            });
        }
        refs_.erase(refId);
        refCount_.erase(refId);
    }
    deleted_.clear();
}

// Reads the value of an operation into out and counts any reference it makes. False means failure,
// with the reason in error_ or in the reader. True with out still Empty means there is nothing to
// store.
bool SchemaDecoder::DecodeValue(ByteReader& r, int op, const SchemaField& shape, bool isElement, const Slot& previous,
                                Slot& out) {
    // A collection's elements are primitives or structures; a field may also
    // be a collection itself.
    const bool collection = !isElement && shape.collection != CollectionKind::None;
    if (!collection && shape.childType < 0) {
        const std::string& type = shape.primitive;
        if (type == "string") {
            out.kind = Slot::Kind::String;
            out.text = r.String();
        } else if (type == "number") {
            out.kind = Slot::Kind::Number;
            out.number = r.Number();
        } else if (type == "boolean") {
            out.kind = Slot::Kind::Bool;
            out.boolean = r.Boolean();
        } else if (double v = 0; r.Fixed(type, v)) {
            out.kind = Slot::Kind::Number;
            out.number = v;
        } else {
            error_ = "unsupported field type \"" + type + "\"";
            return false;
        }
        return r.ok();
    }

    const double n = r.Number();
    if (!r.ok()) return false;
    // The limit of 1e9 fits an int, so the cast below cannot overflow.
    if (!WholeIndex(n, 1e9)) {
        error_ = "bad reference id";
        return false;
    }
    const int refId = static_cast<int>(n);
    const bool isAdd = (op & kAdd) == kAdd;
    Instance* value = Find(refId);

    if (!collection) {
        if (!isAdd) {  // a replace names an instance the client already has
            // out stays Empty here, so the callers leave the slot as it is.
            if (!value) return true;
            if (value->kind != CollectionKind::None) {
                error_ = "reference " + std::to_string(refId) + " is not a structure";
                return false;
            }
        } else {
            int type = shape.childType;
            // An add may carry a type id that overrides the declared type. It must be in the
            // table, because the instance's fields are sized from it here and looked up by it
            // afterwards.
            if (r.Peek() == kTypeId) {
                r.U8();
                const double t = r.Number();
                if (!r.ok()) return false;
                if (!WholeIndex(t, 1e9) || !table_.types.count(static_cast<int>(t))) {
                    error_ = "unknown type id " + std::to_string(t);
                    return false;
                }
                type = static_cast<int>(t);
            }
            // An id already in use keeps its instance and contents; the slot simply becomes one
            // more holder.
            if (!value) {
                if (refs_.size() >= kMaxInstances) {
                    error_ = "too many instances";
                    return false;
                }
                auto created = std::make_unique<Instance>();
                created->type = type;
                created->fields.resize(table_.types.at(type).fields.size());
                value = created.get();
                refs_.emplace(refId, std::move(created));
            } else if (value->kind != CollectionKind::None) {
                error_ = "reference " + std::to_string(refId) + " is not a structure";
                return false;
            }
            // Counts a reference when the slot did not hold this id before. Delete-and-add counts
            // even for the same id, because Operate has just released it: with a single holder the
            // count goes from 1 to 0 and back to 1. A plain add of the same id leaves the count
            // alone.
            AddRef(refId, previous.ref != refId || op == kDeleteAndAdd);
        }
    } else {
        if (!value) {
            if (refs_.size() >= kMaxInstances) {
                error_ = "too many instances";
                return false;
            }
            auto created = std::make_unique<Instance>();
            created->kind = shape.collection;
            // The field's whole shape doubles as the element shape. Its collection member is
            // ignored later because elements are decoded with isElement set.
            created->element = shape;
            value = created.get();
            refs_.emplace(refId, std::move(created));
        } else if (value->kind != shape.collection) {
            error_ = "reference " + std::to_string(refId) + " is not the collection expected";
            return false;
        }
        // Releases the collection that is being swapped out. With the delete bit set Operate has
        // already done so, and a second release would drop one reference too many.
        if (previous.IsRef() && previous.ref != refId && (op & kDelete) != kDelete) RemoveRef(previous.ref);
        AddRef(refId, previous.ref != refId || op == kDeleteAndAdd);
    }
    out.kind = Slot::Kind::Ref;
    out.ref = refId;
    return true;
}

// The step shared by structures and collections: fetch the old value, release and delete it if the
// operation says so, then read the new one. Storing the new value is left to the caller, as each
// kind does that differently.
bool SchemaDecoder::Operate(ByteReader& r, Instance& ref, int op, int index, const SchemaField& shape, bool isElement,
                            Slot& previous, Slot& value) {
    previous = ref.Get(index);
    if ((op & kDelete) == kDelete) {
        if (previous.IsRef()) RemoveRef(previous.ref);
        // Delete-and-add keeps the old entry for the caller to overwrite. For a map, deleting here
        // would also drop the key that KeyValueOperation has just recorded, and the store would
        // fail for want of a key.
        if (op != kDeleteAndAdd) ref.DeleteAt(index);
    }
    if (op == kDelete) return true;
    return DecodeValue(r, op, shape, isElement, previous, value);
}

bool SchemaDecoder::SchemaOperation(ByteReader& r, Instance& ref) {
    const int first = r.U8();
    // One byte holds both parts: the top two bits are the operation and the low six the field.
    // 0x83 is 131, which gives operation 128 and field 131 % 128 = 3.
    const int op = (first >> 6) << 6;
    // A replace has operation 0, so 255 stands in as the divisor to avoid dividing by zero; 0x05
    // then gives field 5.
    const int index = first % (op ? op : 255);
    const auto& fields = table_.types.at(ref.type).fields;
    if (!r.ok()) return false;
    if (index >= static_cast<int>(fields.size())) {
        error_ = "field " + std::to_string(index) + " is not defined";
        return false;
    }
    Slot previous, value;
    if (!Operate(r, ref, op, index, fields[index], false, previous, value)) return false;
    // After a plain delete the value is Empty and Operate has already cleared the field.
    if (value.kind != Slot::Kind::Empty) ref.fields[index] = std::move(value);
    return true;
}

// Handles maps, sets and collections. The bytes are the operation, the index, for a map add the
// key, and then the value unless the operation is a plain delete; a clear is the operation byte
// alone.
bool SchemaDecoder::KeyValueOperation(ByteReader& r, Instance& ref) {
    const int op = r.U8();
    if (!r.ok()) return false;
    if (op == kClear) {
        ref.Clear();
        return true;
    }
    const double n = r.Number();
    if (!r.ok()) return false;
    if (!WholeIndex(n, 1e9)) {
        error_ = "bad collection index";
        return false;
    }
    const int index = static_cast<int>(n);
    std::string key;
    // The key must be recorded before Operate runs, which finds a map's old value by going from
    // index to key to entry. After an add of "p1" at index 3, a replace at 3 brings no key and
    // still reaches "p1".
    if ((op & kAdd) == kAdd && ref.kind == CollectionKind::Map) {
        key = r.String();
        if (!r.ok()) return false;
        if (const auto* known = ref.KeyOf(index)) {
            if (*known != key) {
                std::erase_if(ref.mapKeys, [&](const auto& e) { return e.first == index; });
                ref.mapKeys.emplace_back(index, key);
            }
        } else {
            ref.mapKeys.emplace_back(index, key);
        }
    }
    Slot previous, value;
    if (!Operate(r, ref, op, index, ref.element, true, previous, value)) return false;
    if (value.kind == Slot::Kind::Empty) return true;
    if (ref.kind == CollectionKind::Map) {
        const std::string* k = ref.KeyOf(index);
        // Reached when a replace names an index that no add has introduced.
        if (!k) {
            error_ = "map index " + std::to_string(index) + " has no key";
            return false;
        }
        // Overwriting in place keeps the entry's position, and with it the order in which ToJson
        // lists the keys.
        if (Slot* existing = ref.MapValue(*k))
            *existing = std::move(value);
        else
            ref.mapEntries.emplace_back(*k, std::move(value));
    } else if (!ref.Indexed(index)) {
        ref.indexed.emplace_back(index, std::move(value));
    }
    return true;
}

bool SchemaDecoder::ArrayOperation(ByteReader& r, Instance& ref) {
    const int op = r.U8();
    if (!r.ok()) return false;
    if (op == kClear) {
        ref.Clear();
        return true;
    }
    if (op == kReverse) {
        std::reverse(ref.items.begin(), ref.items.end());
        return true;
    }
    int index = 0;
    if (op == kDeleteByRefId || op == kAddByRefId) {
        const double n = r.Number();
        if (!r.ok()) return false;
        // A malformed id becomes -1, which no stored reference carries, so a delete by that id
        // changes nothing.
        const int refId = WholeIndex(n, 1e9) ? static_cast<int>(n) : -1;
        auto at = std::find_if(ref.items.begin(), ref.items.end(),
                               [&](const Slot& s) { return s.IsRef() && s.ref == refId; });
        if (op == kDeleteByRefId) {
            if (!Find(refId)) return true;
            RemoveRef(refId);
            if (at != ref.items.end()) ref.DeleteAt(static_cast<int>(at - ref.items.begin()));
            return true;
        }
        // An instance already in the array keeps its position; a new one goes to the end.
        index = static_cast<int>(at == ref.items.end() ? ref.items.size() : at - ref.items.begin());
        // The value follows as for an ADD at that index.
    } else {
        const double n = r.Number();
        if (!r.ok()) return false;
        if (!WholeIndex(n, kMaxArrayIndex)) {
            error_ = "bad array index";
            return false;
        }
        index = static_cast<int>(n);
    }
    Slot previous, value;
    if (!Operate(r, ref, op, index, ref.element, true, previous, value)) return false;
    if (value.kind == Slot::Kind::Empty || value == previous) return true;
    auto& items = ref.items;
    // A hole does not count as occupied, so an add there fills it instead of pushing the later
    // items along.
    const bool occupied = index < static_cast<int>(items.size()) && items[index].kind != Slot::Kind::Empty;
    // An add on a taken index inserts: X at 0 in [A, B] gives [X, A, B]. An add at the end, index
    // 2 here, takes the last branch and grows the list by one.
    if (op == kAdd && occupied) {
        items.insert(items.begin() + index, std::move(value));
    } else if (op == kDeleteAndMove) {
        if (index < static_cast<int>(items.size())) items.erase(items.begin() + index);
        if (index >= static_cast<int>(items.size())) items.resize(index + 1);
        items[index] = std::move(value);
    } else {
        // Writing past the end leaves holes in between. With 2 items, a write at 5 resizes to 6
        // and leaves 2 to 4 empty; EndDecode closes them and the value ends up at 2.
        if (index > static_cast<int>(items.size())) ref.needsCompaction = true;
        if (index >= static_cast<int>(items.size())) items.resize(index + 1);
        items[index] = std::move(value);
    }
    return true;
}

// Returns an empty string on success, otherwise the reason. Each patch starts at the root again.
// After an error the changes already made stay in the tree, so the caller needs a Reset before
// relying on the state.
std::string SchemaDecoder::Apply(ByteView bytes) {
    error_.clear();
    ByteReader r(bytes);
    Instance* ref = Find(0);
    while (ref && !r.AtEnd()) {
        if (r.Peek() == kSwitchToStructure) {
            r.U8();
            // Holes have to close before the switch, or a later visit to this array would count
            // its indexes from a list that still has gaps.
            ref->EndDecode();
            const double n = r.Number();
            if (!r.ok()) break;
            // An instance comes into being when a slot refers to it, so the patch must name it in
            // its parent before switching to it.
            Instance* next = WholeIndex(n, 1e9) ? Find(static_cast<int>(n)) : nullptr;
            if (!next) {
                error_ = "unknown reference id " + std::to_string(n);
                break;
            }
            ref = next;
            continue;
        }
        bool ok = false;
        switch (ref->kind) {
            case CollectionKind::None: ok = SchemaOperation(r, *ref); break;
            case CollectionKind::Array: ok = ArrayOperation(r, *ref); break;
            default: ok = KeyValueOperation(r, *ref); break;
        }
        if (!ok) break;
    }
    // A method that fails on a short or bad read returns false without a message of its own, so
    // the reader's error is used. A more specific message set by the decoder wins.
    if (error_.empty() && !r.ok()) error_ = r.error();
    if (!error_.empty()) return error_;
    if (ref) ref->EndDecode();
    // Runs only after the last operation, when it is settled which released instances were added
    // again.
    CollectGarbage();
    return {};
}

bool SchemaDecoder::AppendSlot(const Slot& slot, std::string& out, int depth) const {
    switch (slot.kind) {
        case Slot::Kind::Bool: out += slot.boolean ? "true" : "false"; return true;
        case Slot::Kind::Number: {
            // Borrows the JSON writer's number format by dumping a one-element array and cutting
            // off the brackets: "[1.5]" has 5 characters, and the 3 from position 1 are "1.5".
            engine::json::Array one;
            one.Add(slot.number);
            const std::string text = one.Dump();
            out.append(text, 1, text.size() - 2);
            return true;
        }
        case Slot::Kind::String: out += engine::json::Quote(slot.text); return true;
        case Slot::Kind::Ref: {
            auto it = refs_.find(slot.ref);
            // A reference whose instance is gone is rendered as null and does not fail the whole
            // state.
            if (it == refs_.end()) {
                out += "null";
                return true;
            }
            return AppendInstance(*it->second, out, depth + 1);
        }
        default: out += "null"; return true;
    }
}

// Writes one instance and, through AppendSlot, those below it. The depth goes up by one per
// instance from 0 at the root. On failure out holds partial text, which ToJson throws away.
bool SchemaDecoder::AppendInstance(const Instance& ref, std::string& out, int depth) const {
    if (depth > kMaxDepth) {
        error_ = "state nested too deep";
        return false;
    }
    switch (ref.kind) {
        case CollectionKind::None: {
            const auto& fields = table_.types.at(ref.type).fields;
            out += '{';
            bool first = true;
            for (size_t i = 0; i < ref.fields.size(); ++i) {
                // Fields that were never set or have been deleted are left out, not written as
                // null.
                if (ref.fields[i].kind == Slot::Kind::Empty) continue;
                if (!first) out += ',';
                first = false;
                out += engine::json::Quote(fields[i].name);
                out += ':';
                if (!AppendSlot(ref.fields[i], out, depth)) return false;
            }
            out += '}';
            return true;
        }
        case CollectionKind::Map: {
            out += '{';
            bool first = true;
            for (const auto& [key, value] : ref.mapEntries) {
                if (!first) out += ',';
                first = false;
                out += engine::json::Quote(key);
                out += ':';
                if (!AppendSlot(value, out, depth)) return false;
            }
            out += '}';
            return true;
        }
        // Arrays fill items while sets and collections fill indexed, so one of the two loops below
        // finds nothing.
        default: {
            out += '[';
            bool first = true;
            auto one = [&](const Slot& value) {
                if (value.kind == Slot::Kind::Empty) return true;
                if (!first) out += ',';
                first = false;
                return AppendSlot(value, out, depth);
            };
            for (const auto& value : ref.items)
                if (!one(value)) return false;
            for (const auto& [index, value] : ref.indexed)
                if (!one(value)) return false;
            out += ']';
            return true;
        }
    }
}

// An empty string means failure; a root without any values still gives "{}".
std::string SchemaDecoder::ToJson() const {
    auto it = refs_.find(0);
    std::string out;
    if (it == refs_.end() || !table_.types.count(it->second->type) || !AppendInstance(*it->second, out, 0)) return {};
    return out;
}

// ---- reflection ----

namespace {

// A childType of -1 marks a field without a child type, which sends DecodeValue down its primitive
// branch.
SchemaField Primitive(std::string name, std::string type) { return {std::move(name), std::move(type), -1, {}}; }
SchemaField Child(std::string name, int type, CollectionKind kind = CollectionKind::None) {
    return {std::move(name), {}, type, kind};
}

// The fixed meta-schema the reflection is encoded with.
TypeTable MetaSchema() {
    TypeTable t;
    // The place in each list is the field index on the wire, so reordering these fields would
    // misread each reflection.
    t.types[0].fields = {Child("types", 1, CollectionKind::Array), Primitive("rootType", "number")};
    t.types[1].fields = {Primitive("id", "number"), Primitive("extendsId", "number"),
                         Child("fields", 2, CollectionKind::Array)};
    t.types[2].fields = {Primitive("name", "string"), Primitive("type", "string"),
                         Primitive("referencedType", "number"), Primitive("childPrimitive", "string"),
                         Child("quantized", 3)};
    t.types[3].fields = {Primitive("min", "float64"), Primitive("max", "float64"), Primitive("bits", "uint8"),
                         Primitive("mode", "uint8")};
    return t;
}

CollectionKind KindOf(std::string_view type) {
    if (type == "map") return CollectionKind::Map;
    if (type == "array") return CollectionKind::Array;
    if (type == "set") return CollectionKind::Set;
    if (type == "collection" || type == "stream") return CollectionKind::Collection;
    // Also the answer for "ref" and for unknown names; DecodeReflection tells these two apart.
    return CollectionKind::None;
}

}  // namespace

// Works in three passes: collect the declared types, put inherited fields in front of each type's
// own, then check that child types exist. The table is handed over only at the end, so a result
// with an error carries none of it.
ReflectionResult DecodeReflection(ByteView bytes) {
    ReflectionResult result;
    SchemaDecoder meta(MetaSchema());
    if (auto error = meta.Apply(bytes); !error.empty()) {
        result.error = "unreadable reflection: " + error;
        return result;
    }
    auto parsed = engine::json::Parse(meta.ToJson());
    const auto& root = parsed.value;
    struct Declared {
        int id;
        int extendsId;
        std::vector<SchemaField> fields;
    };
    // All types are collected first, because a type may extend or refer to one declared after it.
    std::vector<Declared> declared;
    for (const auto& type : root["types"].items()) {
        // A missing extendsId becomes -1. Negative ids are refused below, so -1 matches no type
        // and ends the chain of parents.
        Declared d{type["id"].AsInt(-1), type["extendsId"].Exists() ? type["extendsId"].AsInt(-1) : -1, {}};
        if (d.id < 0) {
            result.error = "reflection type without an id";
            return result;
        }
        for (const auto& f : type["fields"].items()) {
            SchemaField field;
            field.name = f["name"].AsString();
            const std::string& kind = f["type"].AsString();
            if (f["quantized"].Exists()) {
                result.error = "quantized field \"" + field.name + "\" is not supported";
                return result;
            }
            if (f["referencedType"].Exists()) {
                const int referenced = f["referencedType"].AsInt(-1);
                field.collection = KindOf(kind);
                if (kind != "ref" && field.collection == CollectionKind::None) {
                    result.error = "unknown collection \"" + kind + "\"";
                    return result;
                }
                field.childType = referenced;
                // Names the element type of a collection of primitives; the last pass uses it when
                // the referenced type is not in the table.
                field.primitive = f["childPrimitive"].AsString();
            } else {
                field.primitive = kind;
            }
            d.fields.push_back(std::move(field));
        }
        declared.push_back(std::move(d));
    }
    TypeTable table;
    table.rootType = root["rootType"].AsInt(0);
    auto find = [&](int id) -> const Declared* {
        for (const auto& d : declared)
            if (d.id == id) return &d;
        return nullptr;
    };
    for (const auto& d : declared) {
        std::vector<const Declared*> chain;
        // Follows the parents from the type upward. A chain without repeats has at most as many
        // links as there are types, so a longer one must be a circle: two types extending each
        // other reach 3 links and are refused.
        for (const Declared* t = &d; t && chain.size() <= declared.size(); t = find(t->extendsId)) chain.push_back(t);
        if (chain.size() > declared.size()) {
            result.error = "reflection types extend each other in a circle";
            return result;
        }
        auto& fields = table.types[d.id].fields;
        // Goes through the chain backwards so that the topmost parent's fields get the lowest
        // indexes. A parent with a and b and a child with c give a = 0, b = 1, c = 2.
        for (auto it = chain.rbegin(); it != chain.rend(); ++it)
            fields.insert(fields.end(), (*it)->fields.begin(), (*it)->fields.end());
    }
    // Child types must exist; -1 (a primitive element) is then resolved.
    for (auto& [id, type] : table.types) {
        for (auto& f : type.fields) {
            if (f.childType >= 0 && !table.types.count(f.childType)) {
                if (f.primitive.empty()) {
                    result.error = "field \"" + f.name + "\" names unknown type " + std::to_string(f.childType);
                    return result;
                }
                f.childType = -1;
            }
            if (f.childType < 0 && f.collection == CollectionKind::None && f.primitive.empty()) {
                result.error = "field \"" + f.name + "\" has no type";
                return result;
            }
        }
    }
    // SchemaOperation looks up the root's type with at(), which throws for a missing one, so such
    // a table is refused here.
    if (!table.types.count(table.rootType)) {
        result.error = "reflection has no root type " + std::to_string(table.rootType);
        return result;
    }
    result.table = std::move(table);
    return result;
}

}  // namespace orvistar::platform::net
