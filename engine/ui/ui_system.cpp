#include "engine/ui/ui_system.h"

#include <algorithm>

#include "engine/core/engine.h"
#include "engine/ui/affine.h"
#include "engine/ui/canvas.h"
#include "engine/ui/graphic.h"
#include "engine/ui/layout.h"
#include "engine/ui/ui_node.h"

namespace engine {
namespace ui {
namespace detail {

UiState& State() {
    Runtime& rt = Runtime::Current();
    auto& st = rt.State<UiState>();
    if (!st.installed) {
        st.installed = true;
        rt.hooks().Add(HookPoint::Late, [] { ui::UpdateLayout(); });
    }
    return st;
}

namespace {

std::vector<Canvas*> RootCanvases() {
    std::vector<Canvas*> out;
    auto* st = Runtime::Current().FindState<UiState>();
    if (!st) return out;
    for (Canvas* c : st->canvases)
        if (c->isActiveAndEnabled() && !c->isDestroying() && !c->gameObject()->isDestroying() && c->isRootCanvas())
            out.push_back(c);
    return out;
}

// Position in the loaded scenes: scene rank, then sibling indices from the root.
std::vector<int> HierarchyKey(const GameObject* go) {
    std::vector<int> key;
    for (const GameObject* g = go; g; g = g->parent()) key.push_back(g->siblingIndex());
    Engine& e = Runtime::Current().engine();
    key.push_back(go->scene() == &e.persistentScene() ? 1 : 0);
    std::reverse(key.begin(), key.end());
    return key;
}

std::vector<Canvas*> SortedRoots() {
    auto roots = RootCanvases();
    std::vector<std::pair<std::vector<int>, Canvas*>> keyed;
    keyed.reserve(roots.size());
    for (Canvas* c : roots) keyed.emplace_back(HierarchyKey(c->gameObject()), c);
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
        if (a.second->sortingOrder() != b.second->sortingOrder())
            return a.second->sortingOrder() < b.second->sortingOrder();
        return a.first < b.first;
    });
    std::vector<Canvas*> out;
    for (auto& k : keyed) out.push_back(k.second);
    return out;
}

uint64_t SignatureOf(Component* c, const ILayoutSignature* sig) {
    return c->enabled() ? sig->LayoutSignature() : 0x51ed270b27e3a5c1ull;
}

// Marks the nodes whose layout settings changed; true when any did.
bool MarkChangedSignatures(std::vector<UiState::Signature>& list) {
    bool any = false;
    for (auto& s : list) {
        const uint64_t now = SignatureOf(s.component, s.signature);
        if (now == s.value) continue;
        s.value = now;
        // The parent's group places the node before the node's own fitter
        // overrides it: a fitter let go must get the group's size back.
        RectTransform* rt = GetRectTransform(s.component->gameObject());
        MarkLayoutDirty(rt);
        if (rt) MarkLayoutDirty(rt->parentRect());
        any = true;
    }
    return any;
}

// ---- traversal shared by drawing and hit-testing ----

struct Context {
    Affine2 matrix;
    float alpha = 1;
    bool blocks = true;
    bool interactable = true;
    bool raycasts = true;  // the canvas takes taps
    bool clipped = false;
    Rect clip;
    bool operator==(const Context&) const = default;
};

struct Entry {
    DrawItem item;
    Affine2 matrix;
    bool drawn = true;
    bool raycastable = false;
    bool moved = false;  // made or placed again by the last refresh that walked again or followed moves
    bool live = false;  // kept by the last culling visit
};

struct Layer {
    Canvas* canvas;
    int order;
    std::vector<Entry> entries;
};

Rect Intersect(Rect a, Rect b) {
    float x0 = std::max(a.xMin(), b.xMin()), y0 = std::max(a.yMin(), b.yMin());
    float x1 = std::min(a.xMax(), b.xMax()), y1 = std::min(a.yMax(), b.yMax());
    return {x0, y0, std::max(0.0f, x1 - x0), std::max(0.0f, y1 - y0)};
}

// The local rect a mask clips to: a RectMask2D's padding applies unless a
// Mask on the same node clips to the full rect.
Rect MaskRect(const Rect& local, const Mask* mask, const RectMask2D* rmask) {
    if (!rmask || mask) return local;
    return {local.x + rmask->paddingLeft, local.y + rmask->paddingBottom,
            local.width - rmask->paddingLeft - rmask->paddingRight,
            local.height - rmask->paddingBottom - rmask->paddingTop};
}

Rect Bounds(const Vector3 c[4]) {
    float x0 = c[0].x, x1 = c[0].x, y0 = c[0].y, y1 = c[0].y;
    for (int i = 1; i < 4; ++i) {
        x0 = std::min(x0, c[i].x);
        x1 = std::max(x1, c[i].x);
        y0 = std::min(y0, c[i].y);
        y1 = std::max(y1, c[i].y);
    }
    return {x0, y0, x1 - x0, y1 - y0};
}

void Corners(const Affine2& m, const Rect& r, Vector3 out[4]) {
    out[0] = m.Apply({r.xMin(), r.yMin()});
    out[1] = m.Apply({r.xMin(), r.yMax()});
    out[2] = m.Apply({r.xMax(), r.yMax()});
    out[3] = m.Apply({r.xMax(), r.yMin()});
}

}  // namespace

// The tree walked into draw entries. A walker kept between frames can tell
// whether its last walk still holds: every change that adds, removes,
// orders, shows or clips items bumps one of the stamps it keeps, except the
// public fields of groups and masks, whose values it keeps and compares.
// While those hold, a change of placement (a move, a size, a text) is
// followed into the moved nodes and their subtrees only, found through the
// placement stamp each transform keeps. A change to the tree's shape walks
// again only the objects whose tree stamp changed (the changed object and
// its ancestors): a subtree below them whose stamp held, reached with the
// same context in the same layer, is taken from the last walk and then
// followed for moves. Colours are read again on every visit.
class Walker {
public:
    enum class Refreshed { Walked, Held, Moved, Rewalked };

    std::vector<Layer> layers;
    // Culling visits only: the entries the visitor kept, in draw order,
    // while the walk holds.
    std::vector<Entry*> live;
    bool liveValid = false;

    void Run() { Walk(false); }

    // Walks again unless the last walk still holds, following moves.
    Refreshed Refresh() {
        const Stamps now = Stamps::Now();
        // The stamps first: until they match, kept pointers may be stale.
        if (!valid_ || now.global != stamps_.global || now.sorting != stamps_.sorting) {
            Run();
            return Refreshed::Walked;
        }
        if (now.hierarchy != stamps_.hierarchy || now.components != stamps_.components) {
            // Every change to components touches the tree too; one that did
            // not, a change of root canvases or a group or mask setting
            // changed meanwhile is walked whole.
            if (now.hierarchy == stamps_.hierarchy || !Walk(true)) {
                Run();
                return Refreshed::Walked;
            }
            Follow(false);
            return Refreshed::Rewalked;
        }
        if (!WatchedSame()) {
            Run();
            return Refreshed::Walked;
        }
        if (placements_ == engine::detail::transformStamp) return Refreshed::Held;
        Follow(true);
        return Refreshed::Moved;
    }

    // After a Moved or Rewalked refresh: whether the entry was made or moved in it.
    bool Moved(const Entry& e) const { return e.moved; }

    static void Recolour(Entry& e) {
        Color c = e.item.graphic->EffectiveColor();
        c.a *= e.item.alpha;
        e.item.color = c;
    }

private:
    struct Stamps {
        uint64_t hierarchy = 0, components = 0, global = 0, sorting = 0;
        static Stamps Now() {
            return {engine::detail::hierarchyStamp, componentVersion, globalLayoutVersion, sortingVersion};
        }
    };
    struct GroupSeen {
        CanvasGroup* group;
        float alpha;
        bool ignoreParents;
        bool operator==(const GroupSeen&) const = default;
    };
    struct MaskSeen {
        Mask* mask;
        bool show;
        bool operator==(const MaskSeen&) const = default;
    };
    struct RectMaskSeen {
        RectMask2D* mask;
        float padding[4];
        bool operator==(const RectMaskSeen&) const = default;
    };
    static GroupSeen Seen(CanvasGroup* g) { return {g, g->alpha, g->ignoreParentGroups}; }
    static MaskSeen Seen(Mask* m) { return {m, m->showMaskGraphic}; }
    static RectMaskSeen Seen(RectMask2D* m) {
        return {m, {m->paddingLeft, m->paddingBottom, m->paddingRight, m->paddingTop}};
    }
    // The setting as it is now.
    static GroupSeen Now(const GroupSeen& s) { return Seen(s.group); }
    static MaskSeen Now(const MaskSeen& s) { return Seen(s.mask); }
    static RectMaskSeen Now(const RectMaskSeen& s) { return Seen(s.mask); }

    // A walked node, in walk order (a parent before its children, a
    // subtree's nodes in one run).
    struct NodeRec {
        Transform* transform;
        RectTransform* rect;  // null for a plain transform
        int parent;  // index in nodes_; -1 for a root canvas
        int layer, entry;  // its entry, or entry -1
        int size;  // nodes in its subtree, itself included
        uint64_t stamp;  // its placement stamp when walked
        uint64_t tree;  // its object's tree stamp when walked
        Mask* mask;
        RectMask2D* rectMask;
        int groupSeen, maskSeen, rectMaskSeen;  // its entries in the watched lists, or -1
        Affine2 start;  // a root canvas: the matrix above it
        Context in;  // what it was walked with
        Context out;  // what its children are walked with
        bool moved;
        bool startsLayer;  // a root or sorting canvas
        bool nestedLayer;  // a sorting canvas below it
    };

    // The children an object had in the last walk, found by transform.
    class OldChildren {
    public:
        OldChildren(const std::vector<NodeRec>& nodes, int parent) : nodes_(nodes) {
            if (parent < 0) return;
            next_ = first_ = parent + 1;
            end_ = parent + nodes[static_cast<size_t>(parent)].size;
        }
        // Its index in the last walk's nodes, or -1.
        int Find(const Transform* t) {
            if (next_ < end_ && At(next_).transform == t) return Take(next_);
            // Out of order: a child moved among its siblings.
            for (int k = first_; k < end_; k += At(k).size)
                if (At(k).transform == t) return Take(k);
            return -1;
        }

    private:
        const NodeRec& At(int k) const { return nodes_[static_cast<size_t>(k)]; }
        int Take(int k) {
            next_ = k + At(k).size;
            return k;
        }
        const std::vector<NodeRec>& nodes_;
        int first_ = 0, next_ = 0, end_ = 0;
    };

    bool WatchedSame() const {
        auto same = [](const auto& list) {
            return std::all_of(list.begin(), list.end(), [](const auto& s) { return Now(s) == s; });
        };
        return same(groups_) && same(masks_) && same(rectMasks_);
    }

    // Walks the tree into entries. With `reuse`, subtrees that held come from
    // the last walk; false when that walk cannot serve (other root canvases,
    // or a group or mask setting in a kept subtree changed).
    bool Walk(bool reuse) {
        const std::vector<Canvas*> roots = SortedRoots();
        if (reuse && roots != roots_) return false;
        std::swap(oldNodes_, nodes_);
        std::swap(oldLayers_, layers);
        std::swap(oldGroups_, groups_);
        std::swap(oldMasks_, masks_);
        std::swap(oldRectMasks_, rectMasks_);
        if (!reuse) {
            Recycle(oldLayers_);
            oldNodes_.clear();
        }
        Recycle(layers);
        groups_.clear();
        masks_.clear();
        rectMasks_.clear();
        nodes_.clear();
        live.clear();
        if (!reuse) liveValid = false;
        stale_ = false;
        for (Canvas* root : roots) {
            Context ctx;
            if (Transform* p = root->transform()->parent()) ctx.matrix = WorldMatrix(p);
            int old = -1;
            for (size_t k = 0; k < oldNodes_.size() && old < 0; k += static_cast<size_t>(oldNodes_[k].size))
                if (oldNodes_[k].transform == root->transform()) old = static_cast<int>(k);
            StartLayer(root, ctx, -1, old);
        }
        Recycle(oldLayers_);
        oldNodes_.clear();
        std::vector<int> order(layers.size());
        for (size_t i = 0; i < order.size(); ++i) order[i] = static_cast<int>(i);
        std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return layers[a].order < layers[b].order; });
        std::vector<Layer> sorted;
        sorted.reserve(layers.size());
        std::vector<int> placeOf(layers.size());
        for (size_t i = 0; i < order.size(); ++i) {
            placeOf[order[i]] = static_cast<int>(i);
            sorted.push_back(std::move(layers[order[i]]));
        }
        layers = std::move(sorted);
        for (NodeRec& n : nodes_) n.layer = placeOf[n.layer];
        int depth = 0;
        for (auto& l : layers)
            for (auto& e : l.entries) e.item.depth = depth++;
        roots_ = roots;
        stamps_ = Stamps::Now();
        placements_ = engine::detail::transformStamp;
        valid_ = true;
        return !stale_;
    }

    // Entry lists are kept for their capacity.
    void Recycle(std::vector<Layer>& list) {
        for (auto& l : list) {
            l.entries.clear();
            spare_.push_back(std::move(l.entries));
        }
        list.clear();
    }

    // Whether the last walk's subtree at `old` stands for `go` reached with
    // `ctx` in `layer`.
    bool Holds(int old, const GameObject* go, const Context& ctx, size_t layer) const {
        if (old < 0) return false;
        const NodeRec& n = oldNodes_[static_cast<size_t>(old)];
        return n.tree == go->treeStamp() && !n.nestedLayer && n.in == ctx &&
               oldLayers_[static_cast<size_t>(n.layer)].canvas == layers[layer].canvas;
    }

    // Takes the last walk's subtree at `old` into this walk, under `parent`
    // in `layer`.
    void Keep(int old, int parent, size_t layer) {
        const auto first = static_cast<size_t>(old);
        const size_t count = static_cast<size_t>(oldNodes_[first].size), base = nodes_.size();
        // With no layer below it, the subtree's entries are one run of its layer's.
        const std::vector<Entry>& from = oldLayers_[static_cast<size_t>(oldNodes_[first].layer)].entries;
        int firstEntry = -1, endEntry = -1;
        for (size_t k = first; k < first + count; ++k)
            if (const int e = oldNodes_[k].entry; e >= 0) {
                if (firstEntry < 0) firstEntry = e;
                endEntry = e + 1;
            }
        std::vector<Entry>& entries = layers[layer].entries;
        const int entryShift = static_cast<int>(entries.size()) - firstEntry;
        if (firstEntry >= 0) {
            const size_t at = entries.size();
            entries.insert(entries.end(), from.begin() + firstEntry, from.begin() + endEntry);
            for (size_t e = at; e < entries.size(); ++e) entries[e].moved = false;
        }
        const auto oldFirst = oldNodes_.begin() + static_cast<ptrdiff_t>(first);
        nodes_.insert(nodes_.end(), oldFirst, oldFirst + static_cast<ptrdiff_t>(count));
        const int shift = static_cast<int>(base) - old;
        for (size_t k = base; k < nodes_.size(); ++k) {
            NodeRec& n = nodes_[k];
            n.parent = k == base ? parent : n.parent + shift;
            if (n.entry >= 0) n.entry += entryShift;
            n.layer = static_cast<int>(layer);
            if (n.groupSeen >= 0) n.groupSeen = Rewatch(groups_, oldGroups_, n.groupSeen);
            if (n.maskSeen >= 0) n.maskSeen = Rewatch(masks_, oldMasks_, n.maskSeen);
            if (n.rectMaskSeen >= 0) n.rectMaskSeen = Rewatch(rectMasks_, oldRectMasks_, n.rectMaskSeen);
        }
    }

    // A kept node's watched setting, as seen by the last walk, into this
    // walk's list; a setting that changed since spoils the kept subtree.
    template <class SeenT>
    int Rewatch(std::vector<SeenT>& now, const std::vector<SeenT>& before, int index) {
        if (index < 0) return -1;
        const SeenT& seen = before[static_cast<size_t>(index)];
        if (!(Now(seen) == seen)) stale_ = true;
        now.push_back(seen);
        return static_cast<int>(now.size()) - 1;
    }

    // Places again the nodes whose placement stamp changed, and everything
    // below them; nothing else about a node can have changed. With `reset`,
    // only the entries placed again count as moved.
    void Follow(bool reset) {
        if (reset)
            for (auto& l : layers)
                for (auto& e : l.entries) e.moved = false;
        for (NodeRec& n : nodes_) {
            const NodeRec* parent = n.parent >= 0 ? &nodes_[static_cast<size_t>(n.parent)] : nullptr;
            Affine2 start = n.start;
            if (!parent)
                if (Transform* p = n.transform->parent()) start = WorldMatrix(p);
            n.moved = n.transform->placementStamp() != n.stamp || (parent && parent->moved) ||
                      (!parent && !(start == n.start));
            if (!n.moved) continue;
            n.stamp = n.transform->placementStamp();
            n.start = start;
            if (parent) {
                n.in = parent->out;
            } else {
                n.in = Context{};
                n.in.matrix = start;
            }
            const Context& in = n.in;
            Affine2 m = in.matrix * LocalMatrix(n.transform);
            n.out.matrix = m;
            if (!n.rect) continue;
            n.out.clipped = in.clipped;
            n.out.clip = in.clip;
            Rect local{};
            bool haveLocal = false;
            if (n.entry >= 0) {
                Entry& e = layers[static_cast<size_t>(n.layer)].entries[static_cast<size_t>(n.entry)];
                local = n.rect->rect();
                haveLocal = true;
                Place(e, m, local, in);
                e.moved = true;
            }
            if (n.mask || n.rectMask) {
                if (!haveLocal) local = n.rect->rect();
                Clip(n.out, m, local, n.mask, n.rectMask);
            }
        }
        placements_ = engine::detail::transformStamp;
    }

    static void Place(Entry& e, const Affine2& m, const Rect& local, const Context& ctx) {
        e.matrix = m;
        Corners(m, local, e.item.corners);
        e.item.screenRect = Bounds(e.item.corners);
        e.item.pixelScale = m.ScaleY();
        e.item.clipped = ctx.clipped;
        e.item.clipRect = ctx.clip;
    }

    static void Clip(Context& ctx, const Affine2& m, const Rect& local, const Mask* mask, const RectMask2D* rmask) {
        Vector3 corners[4];
        Corners(m, MaskRect(local, mask, rmask), corners);
        Rect world = Bounds(corners);
        ctx.clip = ctx.clipped ? Intersect(ctx.clip, world) : world;
        ctx.clipped = true;
    }

    void StartLayer(Canvas* canvas, Context ctx, int parent, int old) {
        size_t index = layers.size();
        layers.push_back({canvas, canvas->sortingOrder(), {}});
        if (!spare_.empty()) {
            layers.back().entries = std::move(spare_.back());
            spare_.pop_back();
        }
        // Ancestors hold a layer of their own below them.
        for (int p = parent; p >= 0; p = nodes_[static_cast<size_t>(p)].parent)
            nodes_[static_cast<size_t>(p)].nestedLayer = true;
        // Kept only if it was a layer's root, of its own canvas, before.
        if (Holds(old, canvas->gameObject(), ctx, index))
            Keep(old, parent, index);
        else
            Visit(canvas->gameObject(), ctx, index, true, parent, old);
    }

    std::vector<std::vector<Entry>> spare_;
    Stamps stamps_;
    uint64_t placements_ = 0;
    bool valid_ = false;
    bool stale_ = false;
    std::vector<Canvas*> roots_;
    std::vector<GroupSeen> groups_, oldGroups_;
    std::vector<MaskSeen> masks_, oldMasks_;
    std::vector<RectMaskSeen> rectMasks_, oldRectMasks_;
    std::vector<NodeRec> nodes_, oldNodes_;
    std::vector<Layer> oldLayers_;

    void VisitChildren(GameObject* go, const Context& ctx, size_t layer, int self, int old) {
        OldChildren before(oldNodes_, old);
        for (size_t i = 0; i < go->children().size(); ++i) {
            GameObject* child = go->children()[i];
            const int was = old >= 0 ? before.Find(child->transform()) : -1;
            if (Holds(was, child, ctx, layer) && !oldNodes_[static_cast<size_t>(was)].startsLayer)
                Keep(was, self, layer);
            else
                Visit(child, ctx, layer, false, self, was);
        }
    }

    void Visit(GameObject* go, Context ctx, size_t layer, bool layerRoot, int parent, int old) {
        if (!go->activeInHierarchy() || go->isDestroying()) return;
        Transform* t = go->transform();
        RectTransform* rt = GetRectTransform(go);
        const int self = static_cast<int>(nodes_.size());
        {
            NodeRec n{};
            n.transform = t;
            n.rect = rt;
            n.parent = parent;
            n.layer = static_cast<int>(layer);
            n.entry = -1;
            n.stamp = t->placementStamp();
            n.tree = go->treeStamp();
            n.groupSeen = n.maskSeen = n.rectMaskSeen = -1;
            n.start = ctx.matrix;
            n.in = ctx;
            n.startsLayer = layerRoot;
            nodes_.push_back(n);
        }
        auto finish = [&] { nodes_[static_cast<size_t>(self)].size = static_cast<int>(nodes_.size()) - self; };
        if (!rt) {
            ctx.matrix = ctx.matrix * LocalMatrix(t);
            nodes_.back().out = ctx;
            VisitChildren(go, ctx, layer, self, old);
            finish();
            return;
        }
        const NodeComponents& node = rt->nodeComponents();
        if (Canvas* c = node.enabledCanvas()) {
            if (!layerRoot && c->overrideSorting()) {
                nodes_.pop_back();
                StartLayer(c, ctx, parent, old);  // drawn later, with its own sorting order
                return;
            }
            ctx.raycasts = !(node.raycaster && !node.raycaster->enabled());
        }
        ctx.matrix = ctx.matrix * LocalMatrix(t);
        if (CanvasGroup* g = node.enabledGroup()) {
            nodes_[static_cast<size_t>(self)].groupSeen = static_cast<int>(groups_.size());
            groups_.push_back(Seen(g));
            if (g->ignoreParentGroups) {
                ctx.alpha = g->alpha;
                ctx.blocks = g->blocksRaycasts;
                ctx.interactable = g->interactable;
            } else {
                ctx.alpha *= g->alpha;
                ctx.blocks = ctx.blocks && g->blocksRaycasts;
                ctx.interactable = ctx.interactable && g->interactable;
            }
        }
        Mask* mask = node.Usable(node.mask) ? node.mask : nullptr;
        RectMask2D* rmask = node.Usable(node.rectMask) ? node.rectMask : nullptr;
        if (mask) {
            nodes_[static_cast<size_t>(self)].maskSeen = static_cast<int>(masks_.size());
            masks_.push_back(Seen(mask));
        }
        if (rmask) {
            nodes_[static_cast<size_t>(self)].rectMaskSeen = static_cast<int>(rectMasks_.size());
            rectMasks_.push_back(Seen(rmask));
        }
        nodes_[static_cast<size_t>(self)].mask = mask;
        nodes_[static_cast<size_t>(self)].rectMask = rmask;
        Rect local{};
        bool haveLocal = false;
        if (Graphic* g = node.graphic; node.Usable(g)) {
            local = rt->rect();
            haveLocal = true;
            Entry e;
            e.item.graphic = g;
            e.item.rect = rt;
            e.item.canvas = layers[layer].canvas;
            Place(e, ctx.matrix, local, ctx);
            e.item.alpha = ctx.alpha;
            Color c = g->EffectiveColor();
            c.a *= ctx.alpha;
            e.item.color = c;
            e.drawn = !(mask && !mask->showMaskGraphic);
            e.raycastable = g->raycastTarget && ctx.blocks && ctx.raycasts;
            e.moved = true;
            nodes_[static_cast<size_t>(self)].entry = static_cast<int>(layers[layer].entries.size());
            layers[layer].entries.push_back(std::move(e));
        }
        if (mask || rmask) {
            if (!haveLocal) local = rt->rect();
            Clip(ctx, ctx.matrix, local, mask, rmask);
        }
        nodes_[static_cast<size_t>(self)].out = ctx;
        VisitChildren(go, ctx, layer, self, old);
        finish();
    }
};

namespace {

bool Inside(const Entry& e, Vector2 p) {
    if (e.item.clipped && !(p.x >= e.item.clipRect.xMin() && p.x <= e.item.clipRect.xMax() &&
                            p.y >= e.item.clipRect.yMin() && p.y <= e.item.clipRect.yMax()))
        return false;
    Affine2 inv;
    if (!e.matrix.Invert(inv)) return false;
    Vector2 local = inv.Apply(p);
    Rect r = e.item.rect->rect();
    return local.x >= r.xMin() && local.x <= r.xMax() && local.y >= r.yMin() && local.y <= r.yMax();
}

}  // namespace

}  // namespace detail

void UpdateLayout() {
    if (!Runtime::TryCurrent()) return;
    auto* st = Runtime::Current().FindState<detail::UiState>();
    if (!st || st->inLayout) return;
    auto roots = detail::RootCanvases();
    for (Canvas* c : roots) c->ApplyScale();
    // The screen, a canvas scale or the text metrics changed: every canvas
    // is laid out whole. Otherwise what was marked since (every change marks
    // its node: setters, objects added, removed, reordered or switched,
    // components changed), and a root canvas new to this pass whole.
    const bool whole = st->seenGlobal != detail::globalLayoutVersion;
    const bool settings = detail::MarkChangedSignatures(st->signatures);
    bool sameRoots = roots.size() == st->laidRoots.size();
    for (size_t i = 0; sameRoots && i < roots.size(); ++i) sameRoots = roots[i]->instanceId() == st->laidRoots[i];
    if (!whole && !settings && sameRoots && st->seenVersion == detail::LayoutVersion()) return;
    st->inLayout = true;
    for (Canvas* c : roots) {
        const bool known =
            std::find(st->laidRoots.begin(), st->laidRoots.end(), c->instanceId()) != st->laidRoots.end();
        if (whole || !known)
            detail::LayOutAll(c->rectTransform());
        else
            detail::LayOutMarked(c->rectTransform());
    }
    st->inLayout = false;
    st->laidRoots.clear();
    for (Canvas* c : roots) st->laidRoots.push_back(c->instanceId());
    st->seenVersion = detail::LayoutVersion();
    st->seenGlobal = detail::globalLayoutVersion;
}

namespace {

// The runtime's kept walker, brought up to date, or (for a visit that walks
// again from inside a visit) a fresh one of its own.
class WalkScope {
public:
    WalkScope() : st_(detail::State()) {
        if (st_.drawWalkBusy) {
            walker_ = &local_;
            local_.Run();
            return;
        }
        if (!st_.drawWalk) st_.drawWalk = std::make_shared<detail::Walker>();
        walker_ = st_.drawWalk.get();
        st_.drawWalkBusy = owner_ = true;
        refreshed_ = walker_->Refresh();
        if (refreshed_ == detail::Walker::Refreshed::Rewalked) ++st_.drawWalksKeepingSubtrees;
    }
    ~WalkScope() {
        if (owner_) st_.drawWalkBusy = false;
    }
    WalkScope(const WalkScope&) = delete;
    WalkScope& operator=(const WalkScope&) = delete;

    detail::Walker& walker() { return *walker_; }
    // The kept entries stand (some perhaps placed again): colours must be read again.
    bool held() const { return refreshed_ != detail::Walker::Refreshed::Walked; }
    // Only what was made or placed again needs judging again.
    bool moved() const {
        return refreshed_ == detail::Walker::Refreshed::Moved || refreshed_ == detail::Walker::Refreshed::Rewalked;
    }
    bool kept() const { return owner_; }

private:
    detail::UiState& st_;
    detail::Walker local_;
    detail::Walker* walker_ = nullptr;
    bool owner_ = false;
    detail::Walker::Refreshed refreshed_ = detail::Walker::Refreshed::Walked;
};

}  // namespace

void ForEachDrawable(const std::function<void(const DrawItem&)>& visit) {
    UpdateLayout();
    WalkScope scope;
    for (auto& l : scope.walker().layers)
        for (auto& e : l.entries)
            if (e.drawn) {
                if (scope.held()) detail::Walker::Recolour(e);
                visit(e.item);
            }
}

void ForEachDrawableCulled(const std::function<bool(const DrawItem&)>& visit) {
    UpdateLayout();
    WalkScope scope;
    detail::Walker& w = scope.walker();
    if (scope.kept() && scope.held() && w.liveValid && !scope.moved()) {
        size_t kept = 0;
        for (detail::Entry* e : w.live) {
            detail::Walker::Recolour(*e);
            e->live = visit(e->item);
            if (e->live) w.live[kept++] = e;
        }
        w.live.resize(kept);
        return;
    }
    // After moves or a walk that kept subtrees, only the entries made or
    // moved are judged again; one left out that did not move stays out.
    const bool onlyMoved = scope.kept() && scope.moved() && w.liveValid;
    w.live.clear();
    for (auto& l : w.layers)
        for (auto& e : l.entries) {
            if (!e.drawn || (onlyMoved && !e.live && !e.moved)) continue;
            if (scope.held()) detail::Walker::Recolour(e);
            e.live = visit(e.item);
            if (e.live) w.live.push_back(&e);
        }
    w.liveValid = scope.kept();
}

std::vector<Canvas*> CanvasesInDrawOrder() {
    detail::Walker w;
    w.Run();
    std::vector<Canvas*> out;
    for (auto& l : w.layers) out.push_back(l.canvas);
    return out;
}

float EffectiveAlpha(const GameObject* go) {
    float a = 1;
    for (const GameObject* g = go; g; g = g->parent()) {
        auto* node = detail::NodeOf(g);
        if (!node) continue;
        if (CanvasGroup* cg = node->enabledGroup()) {
            a *= cg->alpha;
            if (cg->ignoreParentGroups) break;
        }
    }
    return a;
}

bool GroupsAllowRaycasts(const GameObject* go) {
    for (const GameObject* g = go; g; g = g->parent()) {
        auto* node = detail::NodeOf(g);
        if (!node) continue;
        if (CanvasGroup* cg = node->enabledGroup()) {
            if (!cg->blocksRaycasts) return false;
            if (cg->ignoreParentGroups) break;
        }
    }
    return true;
}

bool GroupsInteractable(const GameObject* go) {
    for (const GameObject* g = go; g; g = g->parent()) {
        auto* node = detail::NodeOf(g);
        if (!node) continue;
        if (CanvasGroup* cg = node->enabledGroup()) {
            if (!cg->interactable) return false;
            if (cg->ignoreParentGroups) break;
        }
    }
    return true;
}

bool ClipRectOf(const GameObject* go, Rect& clip) {
    bool any = false;
    for (const GameObject* g = go ? go->parent() : nullptr; g; g = g->parent()) {
        auto* node = detail::NodeOf(g);
        if (!node) continue;
        Mask* mask = node->Usable(node->mask) ? node->mask : nullptr;
        RectMask2D* rmask = node->Usable(node->rectMask) ? node->rectMask : nullptr;
        if (!mask && !rmask) continue;
        RectTransform* rt = GetRectTransform(g);
        Vector3 corners[4];
        detail::Corners(detail::WorldMatrix(rt), detail::MaskRect(rt->rect(), mask, rmask), corners);
        Rect world = detail::Bounds(corners);
        clip = any ? detail::Intersect(clip, world) : world;
        any = true;
    }
    return any;
}

std::vector<RaycastResult> RaycastAll(Vector2 screenPoint) {
    UpdateLayout();
    detail::Walker w;
    w.Run();
    std::vector<RaycastResult> out;
    for (auto l = w.layers.rbegin(); l != w.layers.rend(); ++l)
        for (auto e = l->entries.rbegin(); e != l->entries.rend(); ++e)
            if (e->raycastable && detail::Inside(*e, screenPoint))
                out.push_back({e->item.graphic->gameObject(), screenPoint, e->item.depth});
    return out;
}

RaycastResult Raycast(Vector2 screenPoint) {
    auto all = RaycastAll(screenPoint);
    return all.empty() ? RaycastResult{} : all.front();
}

}  // namespace ui
}  // namespace engine
