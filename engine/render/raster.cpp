// The raster primitives, in sections (search for "==== N."):
//   1. Pixel arithmetic: premultiplied colours, source-over, row fills
//   2. Sampling: texel taps and whole rows of an unrotated draw
//   3. The resample cache: sampled rows kept between frames
//   4. Radial fills: sectors and the per-pixel test
//   5. Draw commands: one per kind of draw, run band by band
//   6. Batches and turning draw calls into commands
//   7. The public draw calls
#include "engine/render/raster.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <type_traits>
#include <unordered_map>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

namespace engine::raster {
namespace {

// ==== 1. Pixel arithmetic: premultiplied colours, source-over, row fills ====

inline uint32_t Div255(uint32_t x) {
    x += 128;
    return (x + (x >> 8)) >> 8;
}

inline uint32_t To8(float v) { return static_cast<uint32_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); }

// A premultiplied colour, channels 0..255. Every colour made here has each
// channel at most its alpha, which the packed fast paths below rely on.
struct Pm {
    uint32_t r = 0, g = 0, b = 0, a = 0;
};

inline Pm PmFromStraight(uint32_t p) {
    uint32_t a = p >> 24;
    if (a == 255) return {p & 0xff, (p >> 8) & 0xff, (p >> 16) & 0xff, 255};
    return {Div255((p & 0xff) * a), Div255(((p >> 8) & 0xff) * a), Div255(((p >> 16) & 0xff) * a), a};
}

inline Pm PmFromColor(Color c) {
    uint32_t a = To8(c.a);
    return {Div255(To8(c.r) * a), Div255(To8(c.g) * a), Div255(To8(c.b) * a), a};
}

// Scale of a premultiplied colour by tint (also premultiplied) or coverage.
inline Pm Mul(Pm p, Pm tint) {
    return {Div255(p.r * tint.r), Div255(p.g * tint.g), Div255(p.b * tint.b), Div255(p.a * tint.a)};
}
inline Pm Scale(Pm p, uint32_t k) { return {Div255(p.r * k), Div255(p.g * k), Div255(p.b * k), Div255(p.a * k)}; }

// A premultiplied colour packed like a pixel (R in the low byte).
inline uint32_t Pack(Pm p) { return p.r | (p.g << 8) | (p.b << 16) | (p.a << 24); }
inline Pm Unpack(uint32_t p) { return {p & 0xff, (p >> 8) & 0xff, (p >> 16) & 0xff, p >> 24}; }

inline uint32_t PremultipliedPacked(uint32_t p) {
    const uint32_t a = p >> 24;
    if (a == 255) return p;
    if (a == 0) return 0;
    return Pack(PmFromStraight(p));
}

uint32_t OverTranslucent(uint32_t d, Pm s);

// Source-over of a premultiplied source onto a straight-alpha pixel. The
// common cases (an opaque or empty source, an opaque pixel) are inlined
// where pixels are composited one at a time (edges, the ends of spans).
__attribute__((always_inline)) inline uint32_t Over(uint32_t d, Pm s) {
    if (s.a == 0) return d;
    if (s.a >= 255) {
        return std::min(s.r, 255u) | (std::min(s.g, 255u) << 8) | (std::min(s.b, 255u) << 16) | 0xff000000u;
    }
    if (d >> 24 != 255) return OverTranslucent(d, s);
    const uint32_t inv = 255 - s.a;
    const uint32_t dr = d & 0xff, dg = (d >> 8) & 0xff, db = (d >> 16) & 0xff;
    uint32_t r = std::min(255u, s.r + Div255(dr * inv));
    uint32_t g = std::min(255u, s.g + Div255(dg * inv));
    uint32_t b = std::min(255u, s.b + Div255(db * inv));
    return r | (g << 8) | (b << 16) | 0xff000000u;
}

// Over() onto a pixel that is not opaque.
__attribute__((noinline)) uint32_t OverTranslucent(uint32_t d, Pm s) {
    const uint32_t inv = 255 - s.a;
    const uint32_t da = d >> 24;
    const uint32_t dr = d & 0xff, dg = (d >> 8) & 0xff, db = (d >> 16) & 0xff;
    const uint32_t dak = Div255(da * inv);  // destination weight
    const uint32_t oa = s.a + dak;
    if (oa == 0) return 0;
    auto ch = [&](uint32_t sc, uint32_t dc) { return std::min(255u, ((sc + Div255(dc * dak)) * 255 + oa / 2) / oa); };
    return ch(s.r, dr) | (ch(s.g, dg) << 8) | (ch(s.b, db) << 16) | (std::min(255u, oa) << 24);
}

#if defined(__SSE2__)
// Over() for four premultiplied sources onto four opaque pixels:
// s + Div255(d * (255 - s.a)) per channel, in 16-bit lanes (every
// intermediate stays below 2^16). The alpha lane comes out 255, and a
// source with alpha 0 (so colour 0) leaves its pixel as it was.
// Div255(x) is (x * 257) >> 16 for x + 128 below 2^16, one multiply.
inline __m128i OverOpaque4(__m128i s, __m128i d) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i k128 = _mm_set1_epi16(128), k257 = _mm_set1_epi16(257);
    // 255 - alpha of each pixel in all four of its 16-bit lanes.
    const __m128i inv = _mm_srli_epi32(_mm_xor_si128(s, _mm_set1_epi32(-1)), 24);
    const __m128i inv2 = _mm_or_si128(inv, _mm_slli_epi32(inv, 16));
    auto half = [&](__m128i s16, __m128i d16, __m128i ia) {
        __m128i x = _mm_add_epi16(_mm_mullo_epi16(d16, ia), k128);
        return _mm_add_epi16(s16, _mm_mulhi_epu16(x, k257));
    };
    __m128i lo = half(_mm_unpacklo_epi8(s, zero), _mm_unpacklo_epi8(d, zero), _mm_unpacklo_epi32(inv2, inv2));
    __m128i hi = half(_mm_unpackhi_epi8(s, zero), _mm_unpackhi_epi8(d, zero), _mm_unpackhi_epi32(inv2, inv2));
    return _mm_packus_epi16(lo, hi);
}

// The alpha bytes of four pixels as four bits.
inline int AlphaBits(__m128i cmp) { return _mm_movemask_epi8(cmp) & 0x8888; }
inline bool AllAlpha(__m128i v, uint32_t alpha) {
    const __m128i a = _mm_set1_epi8(static_cast<char>(alpha));
    return AlphaBits(_mm_cmpeq_epi8(v, a)) == 0x8888;
}
#endif

// n copies of one pixel value.
inline void FillRow(uint32_t* dst, int n, uint32_t v) {
    int i = 0;
#if defined(__SSE2__)
    const __m128i x = _mm_set1_epi32(static_cast<int>(v));
    for (; i + 16 <= n; i += 16) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), x);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i + 4), x);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i + 8), x);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i + 12), x);
    }
    for (; i + 4 <= n; i += 4) _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), x);
#endif
    for (; i < n; ++i) dst[i] = v;
}

void CompositeSpanSse2(uint32_t* dst, const uint32_t* src, int n);

#if defined(__x86_64__) && defined(__GNUC__)
#define ORVISTAR_RASTER_AVX2 1
// The SSE2 span below, eight pixels at a time where the CPU has AVX2. The
// byte unpacks and packs work within each 128-bit half, as the lanes of
// 255 - alpha do, so every pixel meets its own values.
__attribute__((target("avx2"))) int CompositeSpanAvx2(uint32_t* dst, const uint32_t* src, int n) {
    const __m256i ones = _mm256_set1_epi32(-1), zero = _mm256_setzero_si256();
    const __m256i k128 = _mm256_set1_epi16(128), k257 = _mm256_set1_epi16(257);
    constexpr unsigned kAlphas = 0x88888888u;
#define ORVISTAR_ALPHAS(cmp) (static_cast<unsigned>(_mm256_movemask_epi8(cmp)) & kAlphas)
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i));
        if (ORVISTAR_ALPHAS(_mm256_cmpeq_epi8(s, ones)) == kAlphas) {
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), s);
            continue;
        }
        if (ORVISTAR_ALPHAS(_mm256_cmpeq_epi8(s, zero)) == kAlphas) continue;
        const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(dst + i));
        if (ORVISTAR_ALPHAS(_mm256_cmpeq_epi8(d, ones)) == kAlphas) {
            const __m256i inv = _mm256_srli_epi32(_mm256_xor_si256(s, ones), 24);
            const __m256i inv2 = _mm256_or_si256(inv, _mm256_slli_epi32(inv, 16));
            const __m256i xlo = _mm256_add_epi16(
                _mm256_mullo_epi16(_mm256_unpacklo_epi8(d, zero), _mm256_unpacklo_epi32(inv2, inv2)), k128);
            const __m256i xhi = _mm256_add_epi16(
                _mm256_mullo_epi16(_mm256_unpackhi_epi8(d, zero), _mm256_unpackhi_epi32(inv2, inv2)), k128);
            const __m256i lo = _mm256_add_epi16(_mm256_unpacklo_epi8(s, zero), _mm256_mulhi_epu16(xlo, k257));
            const __m256i hi = _mm256_add_epi16(_mm256_unpackhi_epi8(s, zero), _mm256_mulhi_epu16(xhi, k257));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), _mm256_packus_epi16(lo, hi));
            continue;
        }
        for (int k = i; k < i + 8; ++k)
            if (src[k] >> 24) dst[k] = Over(dst[k], Unpack(src[k]));
    }
#undef ORVISTAR_ALPHAS
    return i;
}

bool HasAvx2() {
    static const bool has = (__builtin_cpu_init(), __builtin_cpu_supports("avx2"));
    return has;
}
#endif

// Composites n premultiplied packed pixels over a row.
void CompositeSpan(uint32_t* dst, const uint32_t* src, int n) {
#if defined(ORVISTAR_RASTER_AVX2)
    if (n >= 8 && HasAvx2()) {
        const int done = CompositeSpanAvx2(dst, src, n);
        dst += done;
        src += done;
        n -= done;
    }
#endif
    CompositeSpanSse2(dst, src, n);
}

void CompositeSpanSse2(uint32_t* dst, const uint32_t* src, int n) {
    int i = 0;
#if defined(__SSE2__)
    const __m128i ones = _mm_set1_epi32(-1), zero = _mm_setzero_si128();
    for (; i + 4 <= n; i += 4) {
        const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
        if (AlphaBits(_mm_cmpeq_epi8(s, ones)) == 0x8888) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), s);
            continue;
        }
        if (AlphaBits(_mm_cmpeq_epi8(s, zero)) == 0x8888) continue;
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + i));
        if (AlphaBits(_mm_cmpeq_epi8(d, ones)) == 0x8888) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), OverOpaque4(s, d));
            continue;
        }
        for (int k = i; k < i + 4; ++k)
            if (src[k] >> 24) dst[k] = Over(dst[k], Unpack(src[k]));
    }
#endif
    for (; i < n; ++i)
        if (src[i] >> 24) dst[i] = Over(dst[i], Unpack(src[i]));
}

#if defined(ORVISTAR_RASTER_AVX2)
// The opaque-pixel case of CompositeSolid, eight pixels at a time; stops at
// the first eight that are not all opaque.
__attribute__((target("avx2"))) int CompositeSolidAvx2(uint32_t* dst, int n, uint32_t packed) {
    const __m256i ones = _mm256_set1_epi32(-1), zero = _mm256_setzero_si256();
    const __m256i k128 = _mm256_set1_epi16(128), k257 = _mm256_set1_epi16(257);
    const __m256i s = _mm256_set1_epi32(static_cast<int>(packed));
    const __m256i inv = _mm256_set1_epi16(static_cast<short>(255 - (packed >> 24)));
    const __m256i slo = _mm256_unpacklo_epi8(s, zero), shi = _mm256_unpackhi_epi8(s, zero);
    constexpr unsigned kAlphas = 0x88888888u;
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(dst + i));
        if ((static_cast<unsigned>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(d, ones))) & kAlphas) != kAlphas) break;
        const __m256i xlo = _mm256_add_epi16(_mm256_mullo_epi16(_mm256_unpacklo_epi8(d, zero), inv), k128);
        const __m256i xhi = _mm256_add_epi16(_mm256_mullo_epi16(_mm256_unpackhi_epi8(d, zero), inv), k128);
        const __m256i lo = _mm256_add_epi16(slo, _mm256_mulhi_epu16(xlo, k257));
        const __m256i hi = _mm256_add_epi16(shi, _mm256_mulhi_epu16(xhi, k257));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), _mm256_packus_epi16(lo, hi));
    }
    return i;
}
#endif

// Composites one premultiplied colour over n pixels of a row.
void CompositeSolid(uint32_t* dst, int n, Pm s) {
    if (s.a == 0 || n <= 0) return;
    if (s.a >= 255) {
        FillRow(dst, n, Over(0, s));
        return;
    }
    int i = 0;
#if defined(ORVISTAR_RASTER_AVX2)
    if (n >= 16 && HasAvx2()) i = CompositeSolidAvx2(dst, n, Pack(s));
#endif
#if defined(__SSE2__)
    const __m128i sv = _mm_set1_epi32(static_cast<int>(Pack(s)));
    for (; i + 4 <= n; i += 4) {
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + i));
        if (AllAlpha(d, 255)) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), OverOpaque4(sv, d));
            continue;
        }
        for (int k = i; k < i + 4; ++k) dst[k] = Over(dst[k], s);
    }
#endif
    for (; i < n; ++i) dst[i] = Over(dst[i], s);
}

// ==== 2. Sampling: texel taps and whole rows of an unrotated draw ====

// Sampling a texture region in texel units (u across, v down).
struct Sampler {
    const uint32_t* px;
    int stride;
    int cx0, cy0, cx1, cy1;  // inclusive clamp, texel indices
    bool bilinear;

    Pm Fetch(int x, int y) const {
        x = std::clamp(x, cx0, cx1);
        y = std::clamp(y, cy0, cy1);
        return PmFromStraight(px[static_cast<size_t>(y) * stride + x]);
    }

    Pm At(float u, float v) const {
        if (!bilinear) return Fetch(static_cast<int>(std::floor(u)), static_cast<int>(std::floor(v)));
        float fu = u - 0.5f, fv = v - 0.5f;
        float flu = std::floor(fu), flv = std::floor(fv);
        int x = static_cast<int>(flu), y = static_cast<int>(flv);
        uint32_t wx = static_cast<uint32_t>((fu - flu) * 256.0f), wy = static_cast<uint32_t>((fv - flv) * 256.0f);
        wx = std::min(wx, 256u);
        wy = std::min(wy, 256u);
        Pm p00 = Fetch(x, y), p10 = Fetch(x + 1, y), p01 = Fetch(x, y + 1), p11 = Fetch(x + 1, y + 1);
        uint32_t w00 = (256 - wx) * (256 - wy), w10 = wx * (256 - wy), w01 = (256 - wx) * wy, w11 = wx * wy;
        auto mix = [&](uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
            return (a * w00 + b * w10 + c * w01 + d * w11 + 32768) >> 16;
        };
        return {mix(p00.r, p10.r, p01.r, p11.r), mix(p00.g, p10.g, p01.g, p11.g), mix(p00.b, p10.b, p01.b, p11.b),
                mix(p00.a, p10.a, p01.a, p11.a)};
    }
};

// One sampling position along an axis: the two texels and the weight of
// the second (0..256).
struct Tap {
    int i0, i1;
    uint32_t w;
};

Tap MakeTap(float u, int lo, int hi, bool bilinear) {
    if (!bilinear) {
        int i = std::clamp(static_cast<int>(std::floor(u)), lo, hi);
        return {i, i, 0};
    }
    float f = u - 0.5f;
    float fl = std::floor(f);
    int i = static_cast<int>(fl);
    uint32_t w = std::min(256u, static_cast<uint32_t>((f - fl) * 256.0f));
    return {std::clamp(i, lo, hi), std::clamp(i + 1, lo, hi), w};
}

// Four channels in 16-bit lanes of a 64-bit word (R lowest).
inline uint64_t Spread(uint32_t v) {
    uint64_t x = v;
    x = (x | (x << 16)) & 0x0000FFFF0000FFFFull;
    return (x | (x << 8)) & 0x00FF00FF00FF00FFull;
}

// Rows of an axis-aligned textured draw: the columns are tapped the same
// way on every row, so a row is one vertical blend of two texel rows per
// source column (unrounded: channel * 256) and then one horizontal blend
// of two of those per pixel. That is the four-texel sum
// of Sampler::At regrouped, with the same rounding. A row whose source
// rows hold the same texels as the last one reuses its pixels.
class RowSampler {
public:
    // cols: the tap of each output pixel, texel indices of src.
    RowSampler(const Texture& src, const std::vector<Tap>& cols, Pm tint)
        : texels_(src.pixels().data()), stride_(src.width()), n_(static_cast<int>(cols.size())), tint_(tint) {
        plainTint_ = tint.r == 255 && tint.g == 255 && tint.b == 255 && tint.a == 255;
        lo_ = cols[0].i0;
        hi_ = cols[0].i1;
        for (const Tap& c : cols) {
            lo_ = std::min({lo_, c.i0, c.i1});
            hi_ = std::max({hi_, c.i0, c.i1});
        }
        span_ = hi_ - lo_ + 1;
        cols_.reserve(cols.size());
        for (const Tap& c : cols) cols_.push_back({c.i0 - lo_, c.i1 - lo_, c.w});
#if defined(__SSE2__)
        weights_.reserve(cols.size());
        for (const Tap& c : cols) weights_.push_back({static_cast<float>(256 - c.w), static_cast<float>(c.w)});
        blended_.resize(static_cast<size_t>(span_) * 4);
        tint16_ = _mm_setr_epi16(static_cast<short>(tint.r), static_cast<short>(tint.g), static_cast<short>(tint.b),
                                 static_cast<short>(tint.a), 0, 0, 0, 0);
#else
        even_.resize(static_cast<size_t>(span_));
        odd_.resize(static_cast<size_t>(span_));
#endif
        out_.resize(cols.size());
    }

    // The premultiplied, tinted pixels of the row tapped by ty.
    const uint32_t* Row(const Tap& ty) {
        const uint32_t* r0 = Texels(ty.i0);
        const uint32_t* r1 = Texels(ty.i1);
        const uint32_t* single = nullptr;  // the one texel row that matters, if only one does
        if (ty.w == 0 || ty.i0 == ty.i1 || SameTexels(r0, r1))
            single = r0;
        else if (ty.w >= 256)
            single = r1;
        if (valid_) {
            if (single && lastSingle_ && SameTexels(single, lastSingle_)) {
                lastSingle_ = single;
                return out_.data();
            }
            if (!single && !lastSingle_ && r0 == last0_ && r1 == last1_ && ty.w == lastW_) return out_.data();
        }
        valid_ = true;
        lastSingle_ = single;
        last0_ = r0;
        last1_ = r1;
        lastW_ = ty.w;
        BlendRows(single, r0, r1, ty.w);
        BlendColumns();
        return out_.data();
    }

    // The texel columns read, inclusive.
    int lo() const { return lo_; }
    int hi() const { return hi_; }

private:
    const uint32_t* Texels(int row) const { return texels_ + static_cast<size_t>(row) * stride_ + lo_; }
    bool SameTexels(const uint32_t* a, const uint32_t* b) const {
        return a == b || std::memcmp(a, b, static_cast<size_t>(span_) * sizeof(uint32_t)) == 0;
    }

#if defined(__SSE2__)
    // The same integer sums in float lanes: every product and sum is an
    // integer below 2^24, so each is exact, and so is the final shift.
    static __m128 Lanes(uint32_t premultiplied) {
        const __m128i zero = _mm_setzero_si128();
        const __m128i bytes = _mm_cvtsi32_si128(static_cast<int>(premultiplied));
        return _mm_cvtepi32_ps(_mm_unpacklo_epi16(_mm_unpacklo_epi8(bytes, zero), zero));
    }

    void BlendRows(const uint32_t* single, const uint32_t* r0, const uint32_t* r1, uint32_t w) {
        uint32_t lastTexel = 0;
        __m128 lastLanes = _mm_setzero_ps();
        auto lanes = [&](uint32_t texel) {
            if (texel != lastTexel) {
                lastTexel = texel;
                lastLanes = Lanes(PremultipliedPacked(texel));
            }
            return lastLanes;
        };
        if (single) {
            const __m128 k256 = _mm_set1_ps(256.0f);
            for (int i = 0; i < span_; ++i) _mm_storeu_ps(&blended_[4 * i], _mm_mul_ps(lanes(single[i]), k256));
            return;
        }
        const __m128 w1 = _mm_set1_ps(static_cast<float>(w)), w0 = _mm_set1_ps(static_cast<float>(256 - w));
        for (int i = 0; i < span_; ++i) {
            const __m128 a = lanes(r0[i]);
            _mm_storeu_ps(&blended_[4 * i], _mm_add_ps(_mm_mul_ps(a, w0), _mm_mul_ps(lanes(r1[i]), w1)));
        }
    }

    void BlendColumns() {
        const __m128 half = _mm_set1_ps(32768.0f), scale = _mm_set1_ps(1.0f / 65536.0f);
        const __m128i zero = _mm_setzero_si128(), k128 = _mm_set1_epi16(128);
        for (int x = 0; x < n_; ++x) {
            const Tap& c = cols_[x];
            const __m128 a = _mm_mul_ps(_mm_loadu_ps(&blended_[4 * c.i0]), _mm_set1_ps(weights_[x].first));
            const __m128 b = _mm_mul_ps(_mm_loadu_ps(&blended_[4 * c.i1]), _mm_set1_ps(weights_[x].second));
            const __m128 sum = _mm_add_ps(_mm_add_ps(a, b), half);
            __m128i v = _mm_packs_epi32(_mm_cvttps_epi32(_mm_mul_ps(sum, scale)), zero);  // 16-bit lanes
            if (!plainTint_) {
                // Div255(channel * tint) per lane.
                __m128i t = _mm_add_epi16(_mm_mullo_epi16(v, tint16_), k128);
                v = _mm_srli_epi16(_mm_add_epi16(t, _mm_srli_epi16(t, 8)), 8);
            }
            out_[x] = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(v, zero)));
        }
    }
#else
    void BlendRows(const uint32_t* single, const uint32_t* r0, const uint32_t* r1, uint32_t w) {
        uint32_t lastTexel = 0;
        uint64_t lastSpread = 0;
        auto spread = [&](uint32_t texel) {
            if (texel != lastTexel) {
                lastTexel = texel;
                lastSpread = Spread(PremultipliedPacked(texel));
            }
            return lastSpread;
        };
        for (int i = 0; i < span_; ++i) {
            uint64_t v;
            if (single) {
                v = spread(single[i]) << 8;
            } else {
                const uint64_t a = spread(r0[i]), b = spread(r1[i]);
                v = a * (256 - w) + b * w;  // each lane at most 255 * 256
            }
            even_[i] = v & 0x0000FFFF0000FFFFull;  // R, B in 32-bit lanes
            odd_[i] = (v >> 16) & 0x0000FFFF0000FFFFull;  // G, A
        }
    }

    void BlendColumns() {
        constexpr uint64_t kLanes = 0x000000FF000000FFull;
        uint32_t lastIn = 0, lastOut = 0;  // the tint of a transparent pixel stays transparent
        for (int x = 0; x < n_; ++x) {
            const Tap& c = cols_[x];
            const uint64_t e0 = even_[c.i0], e1 = even_[c.i1], o0 = odd_[c.i0], o1 = odd_[c.i1];
            uint64_t e, o;
            if (e0 == e1 && o0 == o1) {
                // (v * 256 + 32768) >> 16 of one value.
                e = ((e0 + 0x0000008000000080ull) >> 8) & kLanes;
                o = ((o0 + 0x0000008000000080ull) >> 8) & kLanes;
            } else {
                const uint64_t w = c.w, iw = 256 - c.w;
                e = ((e0 * iw + e1 * w + 0x0000800000008000ull) >> 16) & kLanes;
                o = ((o0 * iw + o1 * w + 0x0000800000008000ull) >> 16) & kLanes;
            }
            const uint64_t y = e | (o << 8);
            uint32_t p = static_cast<uint32_t>(y) | (static_cast<uint32_t>(y >> 32) << 16);
            if (!plainTint_) {
                if (p != lastIn) {
                    lastIn = p;
                    lastOut = Pack(Mul(Unpack(p), tint_));
                }
                p = lastOut;
            }
            out_[x] = p;
        }
    }

#endif

    const uint32_t* texels_;
    int stride_;
    int n_, lo_ = 0, hi_ = 0, span_ = 0;
    Pm tint_;
    bool plainTint_ = true;
    std::vector<Tap> cols_;
#if defined(__SSE2__)
    std::vector<std::pair<float, float>> weights_;  // per pixel: of the first and the second column
    std::vector<float> blended_;  // per source column, 4 lanes: the rows blended, channel * 256
    __m128i tint16_;
#else
    std::vector<uint64_t> even_, odd_;
#endif
    std::vector<uint32_t> out_;
    bool valid_ = false;
    const uint32_t *lastSingle_ = nullptr, *last0_ = nullptr, *last1_ = nullptr;
    uint32_t lastW_ = 0;
};

// ==== 3. The resample cache: sampled rows kept between frames ====

// What an unrotated draw samples: equal keys give equal rows of
// premultiplied pixels. Positions are kept relative to the whole pixel the
// quad starts in, and sampling works from the same relative values, so a
// draw moved by whole pixels is the same entry. The source is named by its
// serial and generation, which change with its texels.
struct ResampleKey {
    enum Kind : int { Plain = 1, RadialImage, RadialColour };
    int kind = 0;
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // target pixels drawn
    float ox = 0, oy = 0, ax = 0, ay = 0;  // the quad: origin, width, height
    float u0 = 0, v0 = 0, uw = 0, vh = 0;  // the texel region
    int cx0 = 0, cy0 = 0, cx1 = 0, cy1 = 0;  // the clamp
    int bilinear = 0;
    uint32_t colour = 0;  // premultiplied tint, or fill colour
    uint32_t srcSerial[2] = {0, 0}, srcGeneration[2] = {0, 0};
    float amount = 0, centerX = 0, centerY = 0, startAngle = 0, sweep = 0;  // a radial fill
    int clockwise = 0;
};
static_assert(sizeof(ResampleKey) == 29 * 4, "compared bytewise");

// The whole pixel a quad starts in and its offset inside it (exact).
struct Phase {
    int ix = 0, iy = 0;
    float fx = 0, fy = 0;
    explicit Phase(const Quad& q) {
        const float x = std::floor(std::clamp(q.origin.x, -1e7f, 1e7f));
        const float y = std::floor(std::clamp(q.origin.y, -1e7f, 1e7f));
        ix = static_cast<int>(x);
        iy = static_cast<int>(y);
        fx = q.origin.x - x;
        fy = q.origin.y - y;
    }
    // A pixel centre's offset from the quad's origin.
    float X(int x) const { return static_cast<float>(x - ix) + 0.5f - fx; }
    float Y(int y) const { return static_cast<float>(y - iy) + 0.5f - fy; }
};

ResampleKey KeyOf(int kind, const IntRect& area, const Quad& q) {
    ResampleKey k;
    k.kind = kind;
    const Phase ph(q);
    k.x0 = area.x0 - ph.ix;
    k.y0 = area.y0 - ph.iy;
    k.x1 = area.x1 - ph.ix;
    k.y1 = area.y1 - ph.iy;
    k.ox = ph.fx;
    k.oy = ph.fy;
    k.ax = q.axisX.x;
    k.ay = q.axisY.y;
    return k;
}

void SetRadial(ResampleKey& k, const RadialFill& f) {
    k.amount = f.amount;
    k.centerX = f.center.x;
    k.centerY = f.center.y;
    k.startAngle = f.startAngle;
    k.sweep = f.sweep;
    k.clockwise = f.clockwise ? 1 : 0;
}

// The sampled pixels of recent draws, for images drawn at the same size
// and sub-pixel phase frame after frame (a board, a backdrop, a panel, an
// icon, a piece moved by whole pixels). A texture changed in place has a
// new generation, so its draws are sampled again.
class ResampleCache {
public:
    // Rows stored once each; a row equal to the one before shares it.
    // Pixel rows whose runs of one value are long are kept as runs.
    struct RowRef {
        uint32_t offset = 0, count = 0;  // into data: count pixels, or count (value, length) pairs
        bool runs = false;
        bool opaque = false;  // a plain row whose pixels all have alpha 255
    };
    struct Entry {
        ResampleKey key;
        std::vector<uint32_t> data;  // the sampled rows
        std::vector<RowRef> rows;
        bool complete = false;
        uint64_t lastUse = 0;
        size_t Bytes() const { return data.size() * sizeof(uint32_t) + rows.size() * sizeof(RowRef) + 256; }
    };
    using EntryPtr = std::shared_ptr<Entry>;

    static constexpr int64_t kMinPixels = 64;  // smaller draws are cheap to sample again
    // Two full 1080x1920 frames of sampled rows: what a screen redrawn
    // from cache needs, and what keeps a four-seat match under 60 MB.
    static constexpr size_t kBudgetFrames = 2;
    static constexpr size_t kBudget = kBudgetFrames * 1080 * 1920 * sizeof(uint32_t);

    // Draws up to this size are kept from their first draw: they cost
    // little to keep, and an image moving at its few snapped phases, or back
    // where it was, is a hit.
    static constexpr int64_t kEagerPixels = 128 * 128;

    // The finished entry for key, or null.
    // With create set the caller samples the draw into a new entry (Make,
    // AddRow for each row, Done). A key not seen lately is only noted (unless
    // eager), so a large image changing size does not fill the cache.
    CacheCounts counts;

    EntryPtr Find(const ResampleKey& key, bool& create, bool eager = false) {
        ++clock_;
        ++counts.sampled;  // taken back on a hit
        create = false;
        hash_ = Hash(key);
        if (auto it = entries_.find(hash_); it != entries_.end()) {
            Entry& e = *it->second;
            if (!e.complete) return nullptr;  // being sampled by an earlier draw still queued
            if (std::memcmp(&e.key, &key, sizeof key) == 0) {
                e.lastUse = clock_;
                ++counts.hits;
                --counts.sampled;
                return it->second;
            }
            create = true;  // another draw with the same hash
            return nullptr;
        }
        Seen& seen = seen_[hash_ % seen_.size()];
        create = eager || (seen.hash == hash_ && clock_ - seen.when <= kRecent);
        seen = {hash_, clock_};
        return nullptr;
    }

    // A new entry for the key last given to Find, replacing any it had.
    EntryPtr Make(const ResampleKey& key) {
        auto e = std::make_shared<Entry>();
        e->key = key;
        e->lastUse = clock_;
        Insert(e);
        return e;
    }
    // Appends the next sampled row of an entry being made.
    static void AddRow(Entry& e, const uint32_t* line, int n) {
        if (!e.rows.empty() && Same(e, e.rows.back(), line, n)) {
            e.rows.push_back(e.rows.back());
            return;
        }
        RowRef ref;
        ref.offset = static_cast<uint32_t>(e.data.size());
        int runs = 1;
        for (int i = 1; i < n; ++i) runs += line[i] != line[i - 1];
        if (8 * runs <= n) {  // long runs; short ones composite faster as plain pixels
            ref.runs = true;
            ref.count = static_cast<uint32_t>(runs);
            for (int i = 0; i < n;) {
                int j = i + 1;
                while (j < n && line[j] == line[i]) ++j;
                e.data.push_back(line[i]);
                e.data.push_back(static_cast<uint32_t>(j - i));
                i = j;
            }
        } else {
            ref.count = static_cast<uint32_t>(n);
            ref.opaque = std::all_of(line, line + n, [](uint32_t p) { return p >> 24 == 255; });
            e.data.insert(e.data.end(), line, line + n);
        }
        e.rows.push_back(ref);
    }

    // Marks an entry made (its last row added).
    void Done(const EntryPtr& e) {
        e->complete = true;
        auto it = entries_.find(Hash(e->key));
        if (it == entries_.end() || it->second != e) return;  // replaced or dropped meanwhile
        bytes_ += e->Bytes();
        Trim(e.get());
    }

private:
    void Insert(const EntryPtr& e) {
        auto& slot = entries_[hash_];
        if (slot && slot->complete) bytes_ -= slot->Bytes();
        slot = e;  // a queued draw still holding the old entry keeps it alive
    }
    static bool Same(const Entry& e, const RowRef& ref, const uint32_t* line, int n) {
        if (!ref.runs)
            return std::memcmp(e.data.data() + ref.offset, line, static_cast<size_t>(n) * sizeof(uint32_t)) == 0;
        const uint32_t* run = e.data.data() + ref.offset;
        int x = 0;
        for (uint32_t k = 0; k < ref.count; ++k, run += 2) {
            for (uint32_t i = 0; i < run[1]; ++i)
                if (line[x + static_cast<int>(i)] != run[0]) return false;
            x += static_cast<int>(run[1]);
        }
        return true;
    }
    static uint64_t Hash(const ResampleKey& key) {
        uint32_t words[sizeof key / 4];
        std::memcpy(words, &key, sizeof key);
        uint64_t h = 1469598103934665603ull;
        for (uint32_t w : words) h = (h ^ w) * 1099511628211ull;
        return h ^ (h >> 29);
    }
    // Over the budget, drops the older half of the finished entries (never
    // keep), so a long run of new draws costs little per draw.
    void Trim(const Entry* keep) {
        if (bytes_ <= kBudget) return;
        std::vector<uint64_t> uses;
        for (auto& [hash, e] : entries_)
            if (e.get() != keep && e->complete) uses.push_back(e->lastUse);
        if (uses.empty()) return;
        auto middle = uses.begin() + static_cast<ptrdiff_t>(uses.size() / 2);
        std::nth_element(uses.begin(), middle, uses.end());
        const uint64_t cutoff = *middle;
        for (auto it = entries_.begin(); it != entries_.end();) {
            Entry& e = *it->second;
            if (&e != keep && e.complete && e.lastUse <= cutoff) {
                bytes_ -= e.Bytes();
                it = entries_.erase(it);
            } else {
                ++it;
            }
        }
    }

    std::unordered_map<uint64_t, EntryPtr> entries_;
    // Draws seen once, by hash, and when (in Find calls). Only a draw seen
    // again soon, as in the next frame, is worth an entry.
    struct Seen {
        uint64_t hash = 0, when = 0;
    };
    static constexpr uint64_t kRecent = 4096;
    std::array<Seen, 4096> seen_{};
    uint64_t hash_ = 0;
    size_t bytes_ = 0;  // of the finished entries in the map
    uint64_t clock_ = 0;
};

thread_local ResampleCache tResampled;

// Composites n pixels of one stored row, from pixel skip on.
void CompositeStored(uint32_t* dst, const ResampleCache::Entry& e, const ResampleCache::RowRef& ref, int n,
                     int skip = 0) {
    const uint32_t* d = e.data.data() + ref.offset;
    if (!ref.runs) {
        if (ref.opaque)
            std::memcpy(dst, d + skip, static_cast<size_t>(n) * sizeof(uint32_t));
        else
            CompositeSpan(dst, d + skip, n);
        return;
    }
    uint32_t k = 0;
    int into = 0;  // pixels of run k before the first one drawn
    for (; k < ref.count; ++k, d += 2) {
        const int len = static_cast<int>(d[1]);
        if (skip < len) {
            into = skip;
            break;
        }
        skip -= len;
    }
    for (; k < ref.count && n > 0; ++k, d += 2) {
        const uint32_t v = d[0];
        const int len = std::min(static_cast<int>(d[1]) - into, n);
        into = 0;
        n -= len;
        if (v >> 24 == 255) {
            if (len < 8)
                for (int i = 0; i < len; ++i) dst[i] = v;
            else
                FillRow(dst, len, v);
        } else if (v >> 24) {
            const Pm pm = Unpack(v);
            if (len < 4)  // an edge between runs
                for (int i = 0; i < len; ++i) dst[i] = Over(dst[i], pm);
            else
                CompositeSolid(dst, len, pm);
        }
        dst += len;
    }
}

// ==== 4. Radial fills: sectors and the per-pixel test ====

// The normalised coordinates ForEachPixel gives the pixels of an
// axis-aligned quad: there the cross terms are zero, so s depends on the
// column only and t on the row only, with the same float operations.
struct AlignedGrid {
    IntRect area;
    float dsdx = 0, dsdy = 0, dtdx = 0, dtdy = 0;
    Phase phase{Quad{}};

    bool Init(const Texture& target, const Quad& q, const IntRect& clip) {
        area = IntRect::Covering(q.Bounds()).Intersect(clip).Intersect(IntRect::Of(target));
        if (area.empty()) return false;
        const float det = q.axisX.x * q.axisY.y - q.axisX.y * q.axisY.x;
        if (std::fabs(det) < 1e-6f) return false;
        dsdx = q.axisY.y / det;
        dsdy = -q.axisY.x / det;
        dtdx = -q.axisX.y / det;
        dtdy = q.axisX.x / det;
        phase = Phase(q);
        return true;
    }
    float S(int x) const {
        const float pxc = phase.X(x), py = phase.Y(area.y0);
        return std::clamp(pxc * dsdx + py * dsdy, 0.0f, 0.99999f);
    }
    float T(int y) const {
        const float pxc = phase.X(area.x0), py = phase.Y(y);
        return std::clamp(pxc * dtdx + py * dtdy, 0.0f, 0.99999f);
    }
};

// Directions as angles: clockwise on screen from +x (y points down).
float EdgeAngle(RadialOrigin o) {
    switch (o) {
        case RadialOrigin::Right: return 0;
        case RadialOrigin::Bottom: return 90;
        case RadialOrigin::Left: return 180;
        case RadialOrigin::Top: return 270;
    }
    return 90;
}

Vector2 EdgeMidpoint(RadialOrigin o) {
    switch (o) {
        case RadialOrigin::Right: return {1, 0.5f};
        case RadialOrigin::Bottom: return {0.5f, 1};
        case RadialOrigin::Left: return {0, 0.5f};
        case RadialOrigin::Top: return {0.5f, 0};
    }
    return {0.5f, 1};
}

// A partial sweep runs clockwise from `start`; anticlockwise it starts
// from the other end of the same range.
RadialFill Sweep(float amount, Vector2 centre, float start, float sweep, bool clockwise) {
    RadialFill f;
    f.amount = amount;
    f.center = centre;
    f.sweep = sweep;
    f.clockwise = clockwise;
    f.startAngle = clockwise ? start : start + sweep;
    return f;
}

bool RadialCoversExact(const RadialFill& fill, float s, float t) {
    if (fill.amount <= 0) return false;
    if (fill.amount >= 1 && fill.sweep >= 360) return true;
    float angle = std::atan2(t - fill.center.y, s - fill.center.x) * mathf::Rad2Deg;
    float theta = fill.clockwise ? angle - fill.startAngle : fill.startAngle - angle;
    theta = std::fmod(theta, 360.0f);
    if (theta < 0) theta += 360.0f;
    return theta <= std::min(fill.amount, 1.0f) * fill.sweep;
}

// atan2 in degrees to within 1e-3 degrees (NaN at the origin, where the
// signs of the zeros decide).
inline double RoughAtan2Degrees(double y, double x) {
    const double ax = std::fabs(x), ay = std::fabs(y);
    const double hi = std::max(ax, ay), lo = std::min(ax, ay);
    if (!(hi > 0)) return std::nan("");
    const double a = lo / hi, a2 = a * a;
    double r = a * (0.9998660 + a2 * (-0.3302995 + a2 * (0.1801410 + a2 * (-0.0851330 + a2 * 0.0208351))));
    if (ay > ax) r = 1.57079632679489662 - r;
    if (x < 0) r = 3.14159265358979324 - r;
    if (y < 0) r = -r;
    return r * 57.2957795130823209;
}

// RadialCovers for many pixels of one fill. The angle comes from a cheap
// arctangent; only a pixel whose angle lies within a hair of the sector's
// edges (or of the wrap of the turn) is tested the exact way, so the answer
// is always the exact one.
class RadialTest {
public:
    explicit RadialTest(const RadialFill& f) : f_(f) {
        if (!(f.amount > 0)) {
            mode_ = Mode::None;
        } else if (f.amount >= 1 && f.sweep >= 360) {
            mode_ = Mode::All;
        } else {
            limit_ = static_cast<double>(std::min(f.amount, 1.0f) * f.sweep);
            const bool tame = std::isfinite(f.startAngle) && std::fabs(f.startAngle) < 1000 && std::isfinite(f.sweep) &&
                              std::fabs(f.sweep) < 1000 && std::isfinite(f.center.x) && std::isfinite(f.center.y) &&
                              std::fabs(f.center.x) < 1000 && std::fabs(f.center.y) < 1000;
            mode_ = tame ? Mode::Rough : Mode::Exact;
            start_ = std::fmod(static_cast<double>(f.startAngle), 360.0);
        }
    }

    bool operator()(float s, float t) const {
        switch (mode_) {
            case Mode::None: return false;
            case Mode::All: return true;
            case Mode::Exact: return RadialCoversExact(f_, s, t);
            case Mode::Rough: break;
        }
        return Decide(Theta(s, t), s, t);
    }

    // The rough angle of a point into the sweep, in [0, 360) (NaN at the
    // centre); it does not depend on the amount. Rough mode only.
    double Theta(float s, float t) const {
        const double angle = RoughAtan2Degrees(t - f_.center.y, s - f_.center.x);
        double theta = f_.clockwise ? angle - start_ : start_ - angle;  // within (-540, 540)
        if (theta < 0) theta += 360;
        if (theta < 0) theta += 360;
        if (theta >= 360) theta -= 360;
        return theta;
    }
    // Whether a point at that rough angle is covered.
    bool Decide(double theta, float s, float t) const {
        constexpr double kMargin = 0.01;  // degrees; far above the arctangent's and float rounding's error
        if (!(theta > kMargin && theta < 360 - kMargin && std::fabs(theta - limit_) > kMargin))
            return RadialCoversExact(f_, s, t);
        return theta <= limit_;
    }
    bool rough() const { return mode_ == Mode::Rough; }

private:
    enum class Mode { None, All, Exact, Rough };
    RadialFill f_;
    Mode mode_ = Mode::Exact;
    double limit_ = 0, start_ = 0;
};

// ==== 5. Draw commands: one per kind of draw, run band by band ====

// A draw made ready: the target pixels it may change and a way to change
// any band of its rows. Drawing the rows band by band, in any split, gives
// the same pixels as drawing them at once.
struct Command {
    IntRect area;
    virtual ~Command() = default;
    virtual void Rows(Texture& target, int y0, int y1) = 0;  // y0..y1 within area
};

inline uint32_t* RowAt(Texture& target, int x, int y) {
    return target.pixels().data() + static_cast<size_t>(y) * target.width() + x;
}

// Every pixel set to one value (no blending).
struct StoreCommand final : Command {
    uint32_t value = 0;
    void Rows(Texture& target, int y0, int y1) override {
        for (int y = y0; y < y1; ++y) FillRow(RowAt(target, area.x0, y), area.width(), value);
    }
};

// One premultiplied colour over a rectangle.
struct SolidCommand final : Command {
    Pm pm;
    void Rows(Texture& target, int y0, int y1) override {
        for (int y = y0; y < y1; ++y) CompositeSolid(RowAt(target, area.x0, y), area.width(), pm);
    }
};

// Rows taken from the cache, or made now and stored for the next frame.
struct CachedRows {
    ResampleCache::EntryPtr cached, making;

    // Draws row y from the cache; false when it is to be made.
    bool Draw(uint32_t* dst, const IntRect& area, int y) const {
        if (!cached) return false;
        CompositeStored(dst, *cached, cached->rows[y - area.y0], area.width());
        return true;
    }
    // Keeps a made row (rows come in order, top to bottom).
    void Made(const uint32_t* line, const IntRect& area, int y) {
        if (!making) return;
        ResampleCache::AddRow(*making, line, area.width());
        if (y == area.y1 - 1) tResampled.Done(making);
    }
};

// An unrotated textured draw: rows sampled now, or taken from the cached
// rows of the whole draw, of which the area may be a part.
struct AlignedCommand final : Command {
    ResampleCache::EntryPtr cached;
    int cachedX0 = 0, cachedY0 = 0;  // the target pixel of the entry's first
    std::vector<Tap> rowTaps;
    std::optional<RowSampler> sampler;
    void Rows(Texture& target, int y0, int y1) override {
        const int n = area.width();
        for (int y = y0; y < y1; ++y) {
            uint32_t* dst = RowAt(target, area.x0, y);
            if (cached)
                CompositeStored(dst, *cached, cached->rows[static_cast<size_t>(y - cachedY0)], n, area.x0 - cachedX0);
            else
                CompositeSpan(dst, sampler->Row(rowTaps[static_cast<size_t>(y - area.y0)]), n);
        }
    }
};

// An image drawn 1:1 at whole pixels: each pixel is one texel, taken
// straight from the texture's premultiplied copy.
struct DirectCommand final : Command {
    const uint32_t* texels = nullptr;
    int stride = 0, dx = 0, dy = 0;  // texel = pixel + (dx, dy)
    Pm tint;
    bool plain = true;
    void Rows(Texture& target, int y0, int y1) override {
        const int n = area.width();
        thread_local std::vector<uint32_t> line;
        if (!plain) line.resize(static_cast<size_t>(n));
        for (int y = y0; y < y1; ++y) {
            const uint32_t* src = texels + static_cast<size_t>(y + dy) * stride + (area.x0 + dx);
            uint32_t* dst = RowAt(target, area.x0, y);
            if (plain) {
                CompositeSpan(dst, src, n);
                continue;
            }
            for (int i = 0; i < n; ++i) line[i] = Pack(Mul(Unpack(src[i]), tint));
            CompositeSpan(dst, line.data(), n);
        }
    }
};

// A radial fill of an unrotated rectangle in one colour.
struct RadialFillCommand final : Command {
    CachedRows cache;
    AlignedGrid grid;
    std::optional<RadialTest> covers;
    std::vector<float> columnS;
    std::vector<uint32_t> line;
    uint32_t packed = 0;
    void Rows(Texture& target, int y0, int y1) override {
        const int n = area.width();
        for (int y = y0; y < y1; ++y) {
            uint32_t* dst = RowAt(target, area.x0, y);
            if (cache.Draw(dst, area, y)) continue;
            const float t = grid.T(y);
            for (int i = 0; i < n; ++i) line[i] = (*covers)(columnS[i], t) ? packed : 0;
            CompositeSpan(dst, line.data(), n);
            cache.Made(line.data(), area, y);
        }
    }
};

// A radial fill of an unrotated image.
struct RadialTextureCommand final : Command {
    CachedRows cache;
    AlignedGrid grid;
    std::optional<RadialTest> covers;
    std::vector<float> columnS;
    std::vector<Tap> rowTaps;
    std::optional<RowSampler> sampler;
    std::vector<uint32_t> line;
    void Rows(Texture& target, int y0, int y1) override {
        const int n = area.width();
        for (int y = y0; y < y1; ++y) {
            uint32_t* dst = RowAt(target, area.x0, y);
            if (cache.Draw(dst, area, y)) continue;
            const float t = grid.T(y);
            const uint32_t* sampled = sampler->Row(rowTaps[y - area.y0]);
            // Transparent texels stay so whatever the sector.
            for (int i = 0; i < n; ++i) line[i] = sampled[i] && (*covers)(columnS[i], t) ? sampled[i] : 0;
            CompositeSpan(dst, line.data(), n);
            cache.Made(line.data(), area, y);
        }
    }
};

// A radial image drawn again at the same place, size and phase with another
// amount (a countdown ring): its sampled texels and each pixel's angle are
// kept, so a frame only compares angles. A few recent ones are kept.
struct Sector {
    ResampleKey key;  // of the draw, amount 0
    int width = 0;
    std::vector<uint32_t> texels;  // sampled, row by row
    std::vector<float> theta;  // rough angle into the sweep, per pixel
    uint64_t lastUse = 0;
    static constexpr int64_t kMaxPixels = 256 * 256;  // 512 KB an entry at the most
};

class SectorCache {
public:
    std::shared_ptr<const Sector> Find(const ResampleKey& key) {
        ++clock_;
        for (auto& s : slots_)
            if (s && std::memcmp(&s->key, &key, sizeof key) == 0) {
                s->lastUse = clock_;
                return s;
            }
        return nullptr;
    }
    void Add(std::shared_ptr<Sector> s) {
        s->lastUse = ++clock_;
        auto* oldest = &slots_[0];
        for (auto& slot : slots_) {
            if (!slot) {
                oldest = &slot;
                break;
            }
            if (slot->lastUse < (*oldest)->lastUse) oldest = &slot;
        }
        *oldest = std::move(s);
    }

private:
    std::array<std::shared_ptr<Sector>, 8> slots_;
    uint64_t clock_ = 0;
};

thread_local SectorCache tSectors;

struct SectorCommand final : Command {
    std::shared_ptr<const Sector> sector;
    AlignedGrid grid;
    std::optional<RadialTest> covers;
    std::vector<float> columnS;
    void Rows(Texture& target, int y0, int y1) override {
        const int n = area.width();
        thread_local std::vector<uint32_t> line;
        line.resize(static_cast<size_t>(n));
        for (int y = y0; y < y1; ++y) {
            const size_t at = static_cast<size_t>(y - area.y0) * static_cast<size_t>(sector->width);
            const uint32_t* texels = sector->texels.data() + at;
            const float* theta = sector->theta.data() + at;
            const float t = grid.T(y);
            for (int i = 0; i < n; ++i) line[i] = texels[i] && covers->Decide(theta[i], columnS[i], t) ? texels[i] : 0;
            CompositeSpan(RowAt(target, area.x0, y), line.data(), n);
        }
    }
};

// Any quad, rotated ones included, pixel by pixel: a colour or a texture,
// optionally a radial part of it.
struct QuadCommand final : Command {
    Quad q;
    float dsdx = 0, dsdy = 0, dtdx = 0, dtdy = 0;
    bool aligned = false;
    Pm pm;  // the colour, without a texture
    std::optional<Sampler> sm;  // the texture
    Pm tmul;
    float u0 = 0, v0 = 0, uw = 0, vh = 0;
    std::optional<RadialTest> covers;

    // False when the quad has no pixels in the clip.
    bool Init(const Texture& target, const Quad& quad, const IntRect& clip) {
        q = quad;
        area = IntRect::Covering(q.Bounds()).Intersect(clip).Intersect(IntRect::Of(target));
        if (area.empty()) return false;
        const float det = q.axisX.x * q.axisY.y - q.axisX.y * q.axisY.x;
        if (std::fabs(det) < 1e-6f) return false;
        // s = cross(p - o, axisY) / det, t = cross(axisX, p - o) / det
        dsdx = q.axisY.y / det;
        dsdy = -q.axisY.x / det;
        dtdx = -q.axisX.y / det;
        dtdy = q.axisX.x / det;
        aligned = q.AxisAligned();
        return true;
    }

    void Rows(Texture& target, int y0, int y1) override {
        for (int y = y0; y < y1; ++y) {
            const float py = y + 0.5f - q.origin.y;
            uint32_t* row = RowAt(target, 0, y);
            for (int x = area.x0; x < area.x1; ++x) {
                const float pxc = x + 0.5f - q.origin.x;
                float s = pxc * dsdx + py * dsdy;
                float t = pxc * dtdx + py * dtdy;
                if (aligned) {
                    // The covering rectangle already holds exactly the pixels
                    // inside; only rounding can push s or t to the edge.
                    s = std::clamp(s, 0.0f, 0.99999f);
                    t = std::clamp(t, 0.0f, 0.99999f);
                } else if (s < 0 || s >= 1 || t < 0 || t >= 1) {
                    continue;
                }
                if (covers && !(*covers)(s, t)) continue;
                const Pm c = sm ? Mul(sm->At(u0 + s * uw, v0 + t * vh), tmul) : pm;
                if (c.a) row[x] = Over(row[x], c);
            }
        }
    }
};

// Coverage of a mask value in one colour, for every value.
struct CoverageTable {
    uint32_t packed[256];
    static std::shared_ptr<const CoverageTable> For(Pm pm) {
        thread_local std::array<std::pair<uint32_t, std::shared_ptr<CoverageTable>>, 16> recent;
        thread_local size_t next = 0;
        const uint32_t colour = Pack(pm);
        for (auto& [key, table] : recent)
            if (table && key == colour) return table;
        auto table = std::make_shared<CoverageTable>();
        for (uint32_t k = 0; k < 256; ++k) table->packed[k] = k == 255 ? colour : Pack(Scale(pm, k));
        recent[next++ % recent.size()] = {colour, table};
        return table;
    }
};

// An 8-bit mask in one colour.
struct MaskCommand final : Command {
    const AlphaMask* mask = nullptr;
    int x = 0, y = 0;
    std::shared_ptr<const CoverageTable> table;
    void Rows(Texture& target, int y0, int y1) override {
        const int n = area.width();
        const uint32_t* packed = table->packed;
        // Full coverage in an opaque colour is the colour itself.
        const uint32_t full = packed[255];
        const bool opaque = full >> 24 == 255;
        for (int py = y0; py < y1; ++py) {
            const uint8_t* m = mask->data.data() + static_cast<size_t>(py - y) * mask->width + (area.x0 - x);
            uint32_t* dst = RowAt(target, area.x0, py);
            // Eight or four pixels at a time: gaps (text is mostly gaps) are
            // skipped, full coverage in an opaque colour is stored, the rest
            // composited eight wide where both halves have ink.
            auto four = [&](int at, uint32_t bits) {
                if (bits == 0) return;
                if (opaque && bits == 0xFFFFFFFFu) {
                    dst[at] = dst[at + 1] = dst[at + 2] = dst[at + 3] = full;
                    return;
                }
                const uint32_t src[4] = {packed[m[at]], packed[m[at + 1]], packed[m[at + 2]], packed[m[at + 3]]};
                CompositeSpan(dst + at, src, 4);
            };
            int i = 0;
            for (; i + 8 <= n; i += 8) {
                uint64_t eight;
                std::memcpy(&eight, m + i, 8);
                if (eight == 0) continue;
                const uint32_t lo = static_cast<uint32_t>(eight), hi = static_cast<uint32_t>(eight >> 32);
                if (lo == 0 || hi == 0 || (opaque && (lo == 0xFFFFFFFFu || hi == 0xFFFFFFFFu))) {
                    four(i, lo);
                    four(i + 4, hi);
                    continue;
                }
                uint32_t src[8];
                for (int k = 0; k < 8; ++k) src[k] = packed[m[i + k]];
                CompositeSpan(dst + i, src, 8);
            }
            if (i + 4 <= n) {
                uint32_t bits;
                std::memcpy(&bits, m + i, 4);
                four(i, bits);
                i += 4;
            }
            for (; i < n; ++i)
                if (m[i]) dst[i] = Over(dst[i], Unpack(packed[m[i]]));
        }
    }
};

}  // namespace

// ==== 6. Batches and turning draw calls into commands ====

// Queued commands live in blocks that are kept for the next batch, so a
// steady frame queues its draws without touching the heap.
class CommandArena {
public:
    CommandArena() = default;
    CommandArena(const CommandArena&) = delete;
    CommandArena& operator=(const CommandArena&) = delete;
    ~CommandArena() { Clear(); }

    template <class C>
    Command* Add(C&& command) {
        using D = std::decay_t<C>;
        static_assert(sizeof(D) <= kBlock && alignof(D) <= alignof(std::max_align_t));
        constexpr size_t size = (sizeof(D) + alignof(std::max_align_t) - 1) & ~(alignof(std::max_align_t) - 1);
        if (current_ == kNone || used_ + size > kBlock) {
            if (++current_ >= blocks_.size()) blocks_.push_back(std::make_unique<Block>());
            used_ = 0;
        }
        Command* c = new (blocks_[current_]->bytes + used_) D(std::forward<C>(command));
        used_ += size;
        commands_.push_back(c);
        return c;
    }
    std::vector<Command*>& commands() { return commands_; }
    // Destroys the commands, keeping the blocks.
    void Clear() {
        for (Command* c : commands_) c->~Command();
        commands_.clear();
        current_ = kNone;
        used_ = 0;
    }

private:
    static constexpr size_t kBlock = 64 * 1024, kNone = static_cast<size_t>(-1);
    struct Block {
        alignas(std::max_align_t) std::byte bytes[kBlock];
    };
    std::vector<std::unique_ptr<Block>> blocks_;
    std::vector<Command*> commands_;
    size_t current_ = kNone, used_ = 0;  // the block being filled
};

struct Batch::Impl {
    Texture* target = nullptr;
    Impl* outer = nullptr;
    CommandArena commands;
    std::vector<std::shared_ptr<const void>> kept;
};

namespace {

thread_local Batch::Impl* tBatch = nullptr;
// Closed batches, kept with their blocks for the next one.
thread_local std::vector<std::unique_ptr<Batch::Impl>> tSpareBatches;

// Draws a command now, or queues it in the open batch for its target.
template <class C>
void Run(Texture& target, C&& command) {
    if (command.area.empty()) return;
    if (tBatch && tBatch->target == &target) {
        tBatch->commands.Add(std::forward<C>(command));
        return;
    }
    command.Rows(target, command.area.y0, command.area.y1);
}

bool Cacheable(const IntRect& area) { return int64_t{area.width()} * area.height() >= ResampleCache::kMinPixels; }

ResampleKey ImageKey(int kind, const IntRect& area, const Quad& q, const Texture& src, const Sampler& sm,
                     const Rect& uv, Pm tmul) {
    ResampleKey k = KeyOf(kind, area, q);
    k.u0 = uv.x;
    k.v0 = uv.y;
    k.uw = uv.width;
    k.vh = uv.height;
    k.cx0 = sm.cx0;
    k.cy0 = sm.cy0;
    k.cx1 = sm.cx1;
    k.cy1 = sm.cy1;
    k.bilinear = sm.bilinear ? 1 : 0;
    k.colour = Pack(tmul);
    k.srcSerial[0] = static_cast<uint32_t>(src.serial());
    k.srcSerial[1] = static_cast<uint32_t>(src.serial() >> 32);
    k.srcGeneration[0] = static_cast<uint32_t>(src.generation());
    k.srcGeneration[1] = static_cast<uint32_t>(src.generation() >> 32);
    return k;
}

void FillPm(Texture& target, const IntRect& rect, Pm pm, const IntRect& clip) {
    SolidCommand c;
    c.area = rect.Intersect(clip).Intersect(IntRect::Of(target));
    c.pm = pm;
    Run(target, std::move(c));
}

// Scaled draws sample their image at its origin snapped to 1/kPhaseSteps
// of a pixel, so an image moving by fractions of a pixel soon meets a phase
// it was drawn at and is a cache hit. The pixels covered still follow the
// exact quad, so parts that share an edge (a sliced sprite's) still meet.
constexpr float kPhaseSteps = 8;
float SnapPhase(float v) {
    if (!(std::fabs(v) < 1e6f)) return v;  // far off: left as it is
    return std::round(v * kPhaseSteps) / kPhaseSteps;
}

// The common case, an unrotated image: the texel columns are worked out
// once per draw and the rows once per line. A draw repeated frame after
// frame, whole or in parts (under damaged rectangles), comes from the
// cached rows of the whole draw.
void DrawAligned(Texture& target, const Texture& src, const Sampler& sm, const Rect& uv, const Quad& exact, Pm tmul,
                 const IntRect& clip) {
    if (exact.axisX.x <= 0 || exact.axisY.y <= 0) return;
    AlignedCommand c;
    c.area = IntRect::Covering(exact.Bounds()).Intersect(clip).Intersect(IntRect::Of(target));
    if (c.area.empty()) return;
    Quad q = exact;
    q.origin = {SnapPhase(q.origin.x), SnapPhase(q.origin.y)};
    const Phase phase(q);
    // What an entry holds: the snapped draw with a pixel more all round,
    // which takes in every exact draw snapped to it.
    IntRect whole = IntRect::Covering(q.Bounds());
    whole = IntRect{whole.x0 - 1, whole.y0 - 1, whole.x1 + 1, whole.y1 + 1}.Intersect(IntRect::Of(target));
    auto columns = [&](const IntRect& a) {
        std::vector<Tap> cols(static_cast<size_t>(a.width()));
        for (int x = a.x0; x < a.x1; ++x) {
            const float s = std::clamp(phase.X(x) / q.axisX.x, 0.0f, 0.99999f);
            cols[static_cast<size_t>(x - a.x0)] = MakeTap(uv.x + s * uv.width, sm.cx0, sm.cx1, sm.bilinear);
        }
        return cols;
    };
    auto rowTap = [&](int y) {
        const float t = std::clamp(phase.Y(y) / q.axisY.y, 0.0f, 0.99999f);
        return MakeTap(uv.y + t * uv.height, sm.cy0, sm.cy1, sm.bilinear);
    };

    if (Cacheable(whole) && whole.Intersect(c.area) == c.area) {
        bool create = false;
        const ResampleKey key = ImageKey(ResampleKey::Plain, whole, q, src, sm, uv, tmul);
        c.cached = tResampled.Find(key, create, int64_t{whole.width()} * whole.height() <= ResampleCache::kEagerPixels);
        if (!c.cached && create) {
            // Sampled whole now, so later parts of it (and the rest of this
            // frame's draws of it) are hits.
            auto made = tResampled.Make(key);
            RowSampler sampler(src, columns(whole), tmul);
            for (int y = whole.y0; y < whole.y1; ++y)
                ResampleCache::AddRow(*made, sampler.Row(rowTap(y)), whole.width());
            tResampled.Done(made);
            c.cached = std::move(made);
        }
        if (c.cached) {
            c.cachedX0 = whole.x0;
            c.cachedY0 = whole.y0;
            Run(target, std::move(c));
            return;
        }
    }
    c.rowTaps.resize(static_cast<size_t>(c.area.height()));
    for (int y = c.area.y0; y < c.area.y1; ++y) c.rowTaps[static_cast<size_t>(y - c.area.y0)] = rowTap(y);
    c.sampler.emplace(src, columns(c.area), tmul);
    Run(target, std::move(c));
}

// Per-column s of an aligned grid.
std::vector<float> ColumnS(const AlignedGrid& g) {
    std::vector<float> s(static_cast<size_t>(g.area.width()));
    for (int x = g.area.x0; x < g.area.x1; ++x) s[static_cast<size_t>(x - g.area.x0)] = g.S(x);
    return s;
}

}  // namespace

Batch::Batch(Texture& target) {
    if (tSpareBatches.empty()) {
        impl_ = std::make_unique<Impl>();
    } else {
        impl_ = std::move(tSpareBatches.back());
        tSpareBatches.pop_back();
    }
    impl_->target = &target;
    impl_->outer = tBatch;
    tBatch = impl_.get();
}

Batch::~Batch() {
    Flush();
    tBatch = impl_->outer;
    constexpr size_t kSpares = 4;
    if (tSpareBatches.size() < kSpares) tSpareBatches.push_back(std::move(impl_));
}

void Batch::Keep(std::shared_ptr<const void> object) { impl_->kept.push_back(std::move(object)); }

void Batch::Flush() {
    // Bands small enough that the rows being composited stay in cache.
    constexpr int kBand = 32;
    Texture& target = *impl_->target;
    auto& commands = impl_->commands.commands();
    if (!commands.empty()) {
        int top = target.height(), bottom = 0;
        for (auto& c : commands) {
            top = std::min(top, c->area.y0);
            bottom = std::max(bottom, c->area.y1);
        }
        for (int y0 = top; y0 < bottom; y0 += kBand) {
            const int y1 = std::min(bottom, y0 + kBand);
            for (auto& c : commands) {
                const int a = std::max(y0, c->area.y0), b = std::min(y1, c->area.y1);
                if (a < b) c->Rows(target, a, b);
            }
        }
    }
    impl_->commands.Clear();
    impl_->kept.clear();
}

// ==== 7. The public draw calls ====

IntRect IntRect::Intersect(const IntRect& o) const {
    IntRect r{std::max(x0, o.x0), std::max(y0, o.y0), std::min(x1, o.x1), std::min(y1, o.y1)};
    if (r.empty()) return {};
    return r;
}

IntRect IntRect::Covering(const Rect& r) {
    // Pixel i's centre is i + 0.5; it is inside [a, b) when a <= i + 0.5 < b.
    auto lo = [](float a) { return static_cast<int>(std::ceil(std::clamp(a - 0.5f, -1e8f, 1e8f))); };
    float xa = std::min(r.x, r.x + r.width), xb = std::max(r.x, r.x + r.width);
    float ya = std::min(r.y, r.y + r.height), yb = std::max(r.y, r.y + r.height);
    return {lo(xa), lo(ya), lo(xb), lo(yb)};
}

Rect Quad::Bounds() const {
    Vector2 a = origin, b = origin + axisX, c = origin + axisY, d = origin + axisX + axisY;
    float x0 = std::min({a.x, b.x, c.x, d.x}), x1 = std::max({a.x, b.x, c.x, d.x});
    float y0 = std::min({a.y, b.y, c.y, d.y}), y1 = std::max({a.y, b.y, c.y, d.y});
    return {x0, y0, x1 - x0, y1 - y0};
}

RadialFill RadialFill::Radial360(float amount, RadialOrigin origin, bool clockwise) {
    RadialFill f;
    f.amount = amount;
    f.startAngle = EdgeAngle(origin);
    f.clockwise = clockwise;
    return f;
}

RadialFill RadialFill::Radial180(float amount, RadialOrigin edge, bool clockwise) {
    // The inward direction from the edge, less a quarter turn.
    float inward = EdgeAngle(edge) + 180;
    return Sweep(amount, EdgeMidpoint(edge), inward - 90, 180, clockwise);
}

RadialFill RadialFill::Radial90(float amount, RadialCorner corner, bool clockwise) {
    switch (corner) {
        case RadialCorner::BottomLeft: return Sweep(amount, {0, 1}, 270, 90, clockwise);
        case RadialCorner::TopLeft: return Sweep(amount, {0, 0}, 0, 90, clockwise);
        case RadialCorner::TopRight: return Sweep(amount, {1, 0}, 90, 90, clockwise);
        case RadialCorner::BottomRight: return Sweep(amount, {1, 1}, 180, 90, clockwise);
    }
    return Sweep(amount, {0, 1}, 270, 90, clockwise);
}

bool RadialCovers(const RadialFill& fill, float s, float t) { return RadialCoversExact(fill, s, t); }

CacheCounts ResampleCacheCounts() { return tResampled.counts; }

void Clear(Texture& target, Color c) {
    StoreCommand cmd;
    cmd.area = IntRect::Of(target);
    cmd.value = PackRgba(c);
    Run(target, std::move(cmd));
}

void Clear(Texture& target, Color c, const IntRect& area) {
    StoreCommand cmd;
    cmd.area = area.Intersect(IntRect::Of(target));
    cmd.value = PackRgba(c);
    Run(target, std::move(cmd));
}

void BlendPixel(Texture& target, int x, int y, Color c) {
    FillPm(target, {x, y, x + 1, y + 1}, PmFromColor(c), IntRect::Of(target));
}

void FillRect(Texture& target, const Rect& r, Color c, const IntRect& clip) {
    Pm pm = PmFromColor(c);
    if (pm.a == 0) return;
    FillPm(target, IntRect::Covering(r), pm, clip);
}

void FillQuad(Texture& target, const Quad& q, Color c, const IntRect& clip, const RadialFill* radial) {
    if (!radial && q.AxisAligned()) {
        FillRect(target, {q.origin.x, q.origin.y, q.axisX.x, q.axisY.y}, c, clip);
        return;
    }
    Pm pm = PmFromColor(c);
    if (pm.a == 0) return;
    if (q.AxisAligned()) {  // a radial fill of a rectangle
        RadialFillCommand cmd;
        if (!cmd.grid.Init(target, q, clip)) return;
        cmd.area = cmd.grid.area;
        bool create = false;
        ResampleKey key = KeyOf(ResampleKey::RadialColour, cmd.area, q);
        key.colour = Pack(pm);
        SetRadial(key, *radial);
        if (Cacheable(cmd.area)) {
            cmd.cache.cached = tResampled.Find(key, create);
            if (cmd.cache.cached) {
                Run(target, std::move(cmd));
                return;
            }
        }
        cmd.covers.emplace(*radial);
        cmd.columnS = ColumnS(cmd.grid);
        cmd.line.resize(cmd.columnS.size());
        cmd.packed = Pack(pm);
        if (create) cmd.cache.making = tResampled.Make(key);
        Run(target, std::move(cmd));
        return;
    }
    QuadCommand cmd;
    if (!cmd.Init(target, q, clip)) return;
    cmd.pm = pm;
    if (radial) cmd.covers.emplace(*radial);
    Run(target, std::move(cmd));
}

void DrawTextureRegion(Texture& target, const Texture& src, const Rect& srcRect, const Rect& clampRect, const Quad& q,
                       Color tint, const IntRect& clip, const RadialFill* radial) {
    if (src.width() <= 0 || src.height() <= 0) return;
    Pm tpm = PmFromColor(tint);
    if (tpm.a == 0) return;
    // Premultiplied tint: a texel's premultiplied colour times (rgb * a).
    Pm tmul{Div255(To8(tint.r) * tpm.a), Div255(To8(tint.g) * tpm.a), Div255(To8(tint.b) * tpm.a), tpm.a};
    IntRect cl = IntRect::Covering(clampRect).Intersect(IntRect::Of(src));
    if (cl.empty()) return;
    Sampler sm{
        src.pixels().data(), src.width(), cl.x0, cl.y0, cl.x1 - 1, cl.y1 - 1, src.filterMode == FilterMode::Bilinear};
    const float u0 = srcRect.x, v0 = srcRect.y, uw = srcRect.width, vh = srcRect.height;
    if (!radial && q.AxisAligned()) {
        // A stretched flat region (the centre of a procedural card) is a fill.
        IntRect texels = IntRect::Covering({u0 - 0.5f, v0 - 0.5f, uw + 1, vh + 1}).Intersect(cl);
        IntRect area = IntRect::Covering(q.Bounds()).Intersect(clip);
        if (!texels.empty() && int64_t{area.width()} * area.height() > int64_t{4} * texels.width() * texels.height()) {
            const uint32_t* px = src.pixels().data();
            const uint32_t first = px[static_cast<size_t>(texels.y0) * src.width() + texels.x0];
            bool uniform = true;
            for (int y = texels.y0; y < texels.y1 && uniform; ++y) {
                const uint32_t* row = px + static_cast<size_t>(y) * src.width();
                uniform = std::all_of(row + texels.x0, row + texels.x1, [&](uint32_t p) { return p == first; });
            }
            if (uniform) {
                Pm c = Mul(PmFromStraight(first), tmul);
                if (c.a == 0) return;
                FillPm(target, IntRect::Covering(q.Bounds()), c, clip);
                return;
            }
        }
        const bool whole = q.origin.x == std::floor(q.origin.x) && q.origin.y == std::floor(q.origin.y) &&
                           u0 == std::floor(u0) && v0 == std::floor(v0);
        if (whole && q.axisX.x == uw && q.axisY.y == vh && u0 >= cl.x0 && v0 >= cl.y0 && u0 + uw <= cl.x1 &&
            v0 + vh <= cl.y1 && std::fabs(q.origin.x) < 1e7f && std::fabs(q.origin.y) < 1e7f) {
            DirectCommand c;
            c.area = IntRect::Covering(q.Bounds()).Intersect(clip).Intersect(IntRect::Of(target));
            c.texels = src.premultiplied().data();
            c.stride = src.width();
            c.dx = static_cast<int>(u0) - static_cast<int>(q.origin.x);
            c.dy = static_cast<int>(v0) - static_cast<int>(q.origin.y);
            c.tint = tmul;
            c.plain = tmul.r == 255 && tmul.g == 255 && tmul.b == 255 && tmul.a == 255;
            Run(target, std::move(c));
            return;
        }
        DrawAligned(target, src, sm, {u0, v0, uw, vh}, q, tmul, clip);
        return;
    }
    if (q.AxisAligned()) {  // a radial fill of an unrotated image
        RadialTextureCommand cmd;
        if (!cmd.grid.Init(target, q, clip)) return;
        cmd.area = cmd.grid.area;
        bool create = false;
        ResampleKey key = ImageKey(ResampleKey::RadialImage, cmd.area, q, src, sm, srcRect, tmul);
        SetRadial(key, *radial);
        if (Cacheable(cmd.area)) {
            cmd.cache.cached = tResampled.Find(key, create);
            if (cmd.cache.cached) {
                Run(target, std::move(cmd));
                return;
            }
        }
        cmd.covers.emplace(*radial);
        cmd.columnS = ColumnS(cmd.grid);
        std::vector<Tap> cols(cmd.columnS.size());
        for (size_t i = 0; i < cols.size(); ++i)
            cols[i] = MakeTap(u0 + cmd.columnS[i] * uw, sm.cx0, sm.cx1, sm.bilinear);
        cmd.rowTaps.resize(static_cast<size_t>(cmd.area.height()));
        for (int y = cmd.area.y0; y < cmd.area.y1; ++y) {
            const float t = cmd.grid.T(y);
            cmd.rowTaps[static_cast<size_t>(y - cmd.area.y0)] = MakeTap(v0 + t * vh, sm.cy0, sm.cy1, sm.bilinear);
        }
        // A draw like one kept but for the amount: angles compared only.
        const int64_t pixels = int64_t{cmd.area.width()} * cmd.area.height();
        if (cmd.covers->rough() && Cacheable(cmd.area) && pixels <= Sector::kMaxPixels) {
            ResampleKey geometry = key;
            geometry.amount = 0;
            SectorCommand sc;
            sc.area = cmd.area;
            sc.grid = cmd.grid;
            sc.sector = tSectors.Find(geometry);
            if (!sc.sector) {
                auto made = std::make_shared<Sector>();
                made->key = geometry;
                made->width = cmd.area.width();
                made->texels.resize(static_cast<size_t>(pixels));
                made->theta.resize(static_cast<size_t>(pixels));
                RowSampler sampler(src, cols, tmul);
                for (int y = cmd.area.y0; y < cmd.area.y1; ++y) {
                    const size_t at = static_cast<size_t>(y - cmd.area.y0) * static_cast<size_t>(made->width);
                    const uint32_t* row = sampler.Row(cmd.rowTaps[static_cast<size_t>(y - cmd.area.y0)]);
                    std::copy(row, row + made->width, made->texels.begin() + static_cast<ptrdiff_t>(at));
                    const float t = cmd.grid.T(y);
                    for (int i = 0; i < made->width; ++i)
                        made->theta[at + static_cast<size_t>(i)] =
                            static_cast<float>(cmd.covers->Theta(cmd.columnS[static_cast<size_t>(i)], t));
                }
                tSectors.Add(made);
                sc.sector = std::move(made);
            }
            sc.covers = cmd.covers;
            sc.columnS = std::move(cmd.columnS);
            Run(target, std::move(sc));
            return;
        }
        cmd.sampler.emplace(src, cols, tmul);
        cmd.line.resize(cols.size());
        if (create) cmd.cache.making = tResampled.Make(key);
        Run(target, std::move(cmd));
        return;
    }
    QuadCommand cmd;
    if (!cmd.Init(target, q, clip)) return;
    cmd.sm = sm;
    cmd.tmul = tmul;
    cmd.u0 = u0;
    cmd.v0 = v0;
    cmd.uw = uw;
    cmd.vh = vh;
    if (radial) cmd.covers.emplace(*radial);
    Run(target, std::move(cmd));
}

void DrawTexture(Texture& target, const Texture& src, const Rect& srcRect, const Quad& q, Color tint,
                 const IntRect& clip, const RadialFill* radial) {
    DrawTextureRegion(target, src, srcRect, srcRect, q, tint, clip, radial);
}

void DrawSprite(Texture& target, const Sprite& sprite, const Quad& q, Color tint, const IntRect& clip,
                const RadialFill* radial) {
    if (!sprite.texture) {
        FillQuad(target, q, tint, clip, radial);
        return;
    }
    DrawTexture(target, *sprite.texture, sprite.rect, q, tint, clip, radial);
}

void DrawSlicedSprite(Texture& target, const Sprite& sprite, const Quad& q, Color tint, const IntRect& clip,
                      float borderScale, bool fillCenter) {
    if (!sprite.texture || !sprite.HasBorder()) {
        DrawSprite(target, sprite, q, tint, clip);
        return;
    }
    const float w = q.width(), h = q.height();
    if (w <= 0 || h <= 0) return;
    const Border& b = sprite.border;
    float l = b.left * borderScale, r = b.right * borderScale;
    float tp = b.top * borderScale, bt = b.bottom * borderScale;
    if (l + r > w) {
        float k = w / (l + r);
        l *= k;
        r *= k;
    }
    if (tp + bt > h) {
        float k = h / (tp + bt);
        tp *= k;
        bt *= k;
    }
    const float ds[4] = {0, l / w, 1 - r / w, 1};
    const float dt[4] = {0, tp / h, 1 - bt / h, 1};
    const Rect& sr = sprite.rect;
    const float su[4] = {sr.x, sr.x + b.left, sr.xMax() - b.right, sr.xMax()};
    const float sv[4] = {sr.y, sr.y + b.top, sr.yMax() - b.bottom, sr.yMax()};
    for (int j = 0; j < 3; ++j) {
        for (int i = 0; i < 3; ++i) {
            if (i == 1 && j == 1 && !fillCenter) continue;
            if (ds[i + 1] <= ds[i] || dt[j + 1] <= dt[j]) continue;
            Rect part{su[i], sv[j], std::max(0.0f, su[i + 1] - su[i]), std::max(0.0f, sv[j + 1] - sv[j])};
            if (part.width <= 0 || part.height <= 0) continue;
            DrawTextureRegion(target, *sprite.texture, part, part, q.Sub(ds[i], dt[j], ds[i + 1], dt[j + 1]), tint,
                              clip);
        }
    }
}

void DrawMask(Texture& target, const AlphaMask& mask, int x, int y, Color c, const IntRect& clip) {
    MaskCommand cmd;
    cmd.area = IntRect{x, y, x + mask.width, y + mask.height}.Intersect(clip).Intersect(IntRect::Of(target));
    if (cmd.area.empty()) return;
    Pm pm = PmFromColor(c);
    if (pm.a == 0) return;
    cmd.mask = &mask;
    cmd.x = x;
    cmd.y = y;
    cmd.table = CoverageTable::For(pm);
    Run(target, std::move(cmd));
}

}  // namespace engine::raster
