// Double-double evaluation of tan, atan, sin and cos (see deterministic_math.h).
//
// A double-double is an unevaluated sum hi + lo with |lo| <= ulp(hi) / 2;
// its operations are the error-free transformations (two-sum, Dekker's
// two-product with Veltkamp splitting, no fused multiply-add). Arguments
// beyond pi/4 are reduced modulo pi/2 by Payne and Hanek's method, in
// integers, against 1280 bits of 2/pi: exact for every double, so a huge
// angle gives the same bits everywhere too. What is left is a Taylor series
// (sin, cos) or a table of atan(j/8) and a Taylor series (atan).
#include "base/deterministic_math.h"

#include <cstdint>
#include <cstring>

#if defined(__i386__) || defined(__x86_64__)
#include <emmintrin.h>
#else
#include <cmath>
#endif

namespace kelvarion::math {
namespace {

struct DD {
    double hi;
    double lo;
};

DD quickTwoSum(double a, double b) {  // |a| >= |b|
    const double s = a + b;
    return {s, b - (s - a)};
}

DD twoSum(double a, double b) {
    const double s = a + b;
    const double bb = s - a;
    return {s, (a - (s - bb)) + (b - bb)};
}

// Veltkamp's split of a into 26 + 26 bits (|a| well below 2^996 here).
void split(double a, double& high, double& low) {
    const double t = 134217729.0 * a;  // 2^27 + 1
    high = t - (t - a);
    low = a - high;
}

DD twoProduct(double a, double b) {
    const double p = a * b;
    double ah, al, bh, bl;
    split(a, ah, al);
    split(b, bh, bl);
    return {p, ((ah * bh - p) + ah * bl + al * bh) + al * bl};
}

DD add(DD a, DD b) {
    DD s = twoSum(a.hi, b.hi);
    const DD t = twoSum(a.lo, b.lo);
    s.lo += t.hi;
    s = quickTwoSum(s.hi, s.lo);
    s.lo += t.lo;
    return quickTwoSum(s.hi, s.lo);
}

DD neg(DD a) { return {-a.hi, -a.lo}; }

DD mul(DD a, DD b) {
    DD p = twoProduct(a.hi, b.hi);
    p.lo += a.hi * b.lo + a.lo * b.hi;
    return quickTwoSum(p.hi, p.lo);
}

DD div(DD a, DD b) {
    const double q1 = a.hi / b.hi;
    DD r = add(a, neg(mul({q1, 0}, b)));
    const double q2 = r.hi / b.hi;
    r = add(r, neg(mul({q2, 0}, b)));
    const double q3 = r.hi / b.hi;
    return add(quickTwoSum(q1, q2), {q3, 0});
}

// Constants, each the exact value rounded to 106 bits (hi + lo).
constexpr DD kHalfPi{0x1.921fb54442d18p+0, 0x1.1a62633145c07p-54};
constexpr double kQuarterPi = 0x1.921fb54442d18p-1;

// 1 / n! for n = 0 .. 29.
constexpr DD kInverseFactorial[] = {
    {0x1p+0, 0},
    {0x1p+0, 0},
    {0x1p-1, 0},
    {0x1.5555555555555p-3, 0x1.5555555555555p-57},
    {0x1.5555555555555p-5, 0x1.5555555555555p-59},
    {0x1.1111111111111p-7, 0x1.1111111111111p-63},
    {0x1.6c16c16c16c17p-10, -0x1.f49f49f49f49fp-65},
    {0x1.a01a01a01a01ap-13, 0x1.a01a01a01a01ap-73},
    {0x1.a01a01a01a01ap-16, 0x1.a01a01a01a01ap-76},
    {0x1.71de3a556c734p-19, -0x1.c154f8ddc6c00p-73},
    {0x1.27e4fb7789f5cp-22, 0x1.cbbc05b4fa99ap-76},
    {0x1.ae64567f544e4p-26, -0x1.c062e06d1f209p-80},
    {0x1.1eed8eff8d898p-29, -0x1.2aec959e14c06p-83},
    {0x1.6124613a86d09p-33, 0x1.f28e0cc748ebep-87},
    {0x1.93974a8c07c9dp-37, 0x1.05d6f8a2efd1fp-92},
    {0x1.ae7f3e733b81fp-41, 0x1.1d8656b0ee8cbp-97},
    {0x1.ae7f3e733b81fp-45, 0x1.1d8656b0ee8cbp-101},
    {0x1.952c77030ad4ap-49, 0x1.ac981465ddc6cp-103},
    {0x1.6827863b97d97p-53, 0x1.eec01221a8b0bp-107},
    {0x1.2f49b46814157p-57, 0x1.2650f61dbdcb4p-112},
    {0x1.e542ba4020225p-62, 0x1.ea72b4afe3c2fp-120},
    {0x1.71b8ef6dcf572p-66, -0x1.d043ae40c4647p-120},
    {0x1.0ce396db7f853p-70, -0x1.aebcdbd20331cp-124},
    {0x1.761b41316381ap-75, -0x1.3423c7d91404fp-130},
    {0x1.f2cf01972f578p-80, -0x1.9ada5fcc1ab14p-135},
    {0x1.3f3ccdd165fa9p-84, -0x1.58ddadf344487p-139},
    {0x1.88e85fc6a4e5ap-89, -0x1.71c37ebd16540p-143},
    {0x1.d1ab1c2dccea3p-94, 0x1.054d0c78aea14p-149},
    {0x1.0a18a2635085dp-98, 0x1.b9e2e28e1aa54p-153},
    {0x1.259f98b4358adp-103, 0x1.eaf8c39dd9bc5p-157},
};

// 1 / (2n + 1) for n = 0 .. 13.
constexpr DD kInverseOdd[] = {
    {0x1p+0, 0},
    {0x1.5555555555555p-2, 0x1.5555555555555p-56},
    {0x1.999999999999ap-3, -0x1.999999999999ap-57},
    {0x1.2492492492492p-3, 0x1.2492492492492p-57},
    {0x1.c71c71c71c71cp-4, 0x1.c71c71c71c71cp-58},
    {0x1.745d1745d1746p-4, -0x1.745d1745d1746p-59},
    {0x1.3b13b13b13b14p-4, -0x1.3b13b13b13b14p-58},
    {0x1.1111111111111p-4, 0x1.1111111111111p-60},
    {0x1.e1e1e1e1e1e1ep-5, 0x1.e1e1e1e1e1e1ep-61},
    {0x1.af286bca1af28p-5, 0x1.af286bca1af28p-59},
    {0x1.8618618618618p-5, 0x1.8618618618618p-59},
    {0x1.642c8590b2164p-5, 0x1.642c8590b2164p-60},
    {0x1.47ae147ae147bp-5, -0x1.eb851eb851eb8p-61},
    {0x1.2f684bda12f68p-5, 0x1.2f684bda12f68p-59},
};

// atan(j / 8) for j = 0 .. 8.
constexpr DD kAtanEighths[] = {
    {0, 0},
    {0x1.fd5ba9aac2f6ep-4, -0x1.cd37686760c17p-59},
    {0x1.f5b75f92c80ddp-3, 0x1.8ab6e3cf7afbdp-57},
    {0x1.6f61941e4def1p-2, -0x1.c63aae6f6e918p-56},
    {0x1.dac670561bb4fp-2, 0x1.a2b7f222f65e2p-56},
    {0x1.1e00babdefeb4p-1, -0x1.928df287a668fp-58},
    {0x1.4978fa3269ee1p-1, 0x1.2419a87f2a458p-56},
    {0x1.700a7c5784634p-1, -0x1.8c34d25aadef6p-56},
    {0x1.921fb54442d18p-1, 0x1.1a62633145c07p-55},
};

// The first 1280 bits of the fraction of 2/pi, most significant first.
constexpr uint32_t kTwoOverPi[40] = {
    0xA2F9836E, 0x4E441529, 0xFC2757D1, 0xF534DDC0, 0xDB629599, 0x3C439041, 0xFE5163AB, 0xDEBBC561,
    0xB7246E3A, 0x424DD2E0, 0x06492EEA, 0x09D1921C, 0xFE1DEB1C, 0xB129A73E, 0xE88235F5, 0x2EBB4484,
    0xE99C7026, 0xB45F7E41, 0x3991D639, 0x835339F4, 0x9C845F8B, 0xBDF9283B, 0x1FF897FF, 0xDE05980F,
    0xEF2F118B, 0x5A0A6D1F, 0x6D367ECF, 0x27CB09B7, 0x4F463F66, 0x9E5FEA2D, 0x7527BAC7, 0xEBE5F17B,
    0x3D0739F7, 0x8A5292EA, 0x6BFB5FB1, 0x1F8D5D08, 0x56033046, 0xFC7B6BAB, 0xF0CFBC20, 0x9AF4361D,
};

// 32 bits of 2/pi's fraction starting at bit `first` (0: the first bit).
uint32_t twoOverPiBits(int first) {
    const int word = first / 32, shift = first % 32;
    const uint32_t high = kTwoOverPi[word] << shift;
    return shift == 0 ? high : high | (kTwoOverPi[word + 1] >> (32 - shift));
}

struct Reduced {
    int quadrant;  // x = quadrant * pi/2 + r, modulo 4 quarter turns
    DD r;          // |r| <= pi/4
};

// Payne-Hanek reduction of a finite x > pi/4. With x = M 2^E (M an integer
// of 53 bits), only the bits of 2/pi from E - 1 on matter (the earlier ones
// give multiples of 4 quarter turns): M times 192 of them is x 2/pi modulo 4
// as a fixed-point number, whose integer part is the quadrant and whose
// fraction times pi/2 is r.
Reduced reduce(double x) {
    uint64_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    const int E = static_cast<int>((bits >> 52) & 0x7FF) - 1023 - 52;
    const uint64_t M = (bits & ((uint64_t{1} << 52) - 1)) | (uint64_t{1} << 52);
    const int first = E - 1 > 1 ? E - 1 : 1;  // 1-based index of the first bit used
    const int point = first + 191 - E;         // P's binary point: P * 2^-point = x 2/pi mod 4

    // T: 192 bits of 2/pi, least significant limb first; P = M * T.
    uint32_t T[6];
    for (int j = 0; j < 6; ++j) T[5 - j] = twoOverPiBits(first - 1 + 32 * j);
    const uint32_t m[2] = {static_cast<uint32_t>(M), static_cast<uint32_t>(M >> 32)};
    uint32_t P[8] = {};
    for (int i = 0; i < 2; ++i) {
        uint64_t carry = 0;
        for (int j = 0; j < 6; ++j) {
            const uint64_t t = static_cast<uint64_t>(m[i]) * T[j] + P[i + j] + carry;
            P[i + j] = static_cast<uint32_t>(t);
            carry = t >> 32;
        }
        P[i + 6] = static_cast<uint32_t>(carry);
    }
    // `count` bits of P from bit `low` up (count <= 26).
    auto bitsOfP = [&](int low, int count) -> uint32_t {
        uint64_t window = 0;
        const int limb = low / 32, shift = low % 32;
        if (limb < 8) window = P[limb];
        if (limb + 1 < 8) window |= static_cast<uint64_t>(P[limb + 1]) << 32;
        return static_cast<uint32_t>(window >> shift) & ((uint32_t{1} << count) - 1);
    };

    int quadrant = static_cast<int>(bitsOfP(point, 2));
    // The 130 bits of the fraction below the point, as five 26-bit chunks,
    // most significant first.
    int32_t chunk[5];
    for (int k = 0; k < 5; ++k) chunk[k] = static_cast<int32_t>(bitsOfP(point - 26 * (k + 1), 26));
    bool negative = false;
    if (chunk[0] & (1 << 25)) {
        // A fraction of a half or more: the next quadrant, r = -(1 - fraction).
        quadrant = (quadrant + 1) & 3;
        negative = true;
        int32_t borrow = 0;
        for (int k = 4; k >= 0; --k) {
            int32_t v = -chunk[k] - borrow;
            borrow = v < 0 ? 1 : 0;
            chunk[k] = v + (borrow << 26);
        }
    }
    DD fraction{0, 0};
    double scale = 0x1p-130;
    for (int k = 4; k >= 0; --k, scale *= 0x1p26) {
        fraction = add(fraction, {static_cast<double>(chunk[k]) * scale, 0});
    }
    const DD r = mul(fraction, kHalfPi);
    return {quadrant, negative ? neg(r) : r};
}

// sum over n = 0 .. last of (-1)^n coefficient(n) z^n, by Horner's rule.
template <typename Coefficient>
DD alternatingSeries(DD z, int last, Coefficient coefficient) {
    DD sum = coefficient(last);
    for (int n = last - 1; n >= 0; --n) sum = add(coefficient(n), neg(mul(z, sum)));
    return sum;
}

// sin r and cos r for |r| <= pi/4 by their Taylor series, to r^29 / 29!
// and r^28 / 28! (below 2^-106 of the result).
DD sinOfReduced(DD r) {
    const DD r2 = mul(r, r);
    return mul(r, alternatingSeries(r2, 14, [](int n) { return kInverseFactorial[2 * n + 1]; }));
}

DD cosOfReduced(DD r) {
    const DD r2 = mul(r, r);
    return alternatingSeries(r2, 14, [](int n) { return kInverseFactorial[2 * n]; });
}

// x as quadrant and remainder: itself when it lies within pi/4 already.
Reduced reduceAny(double x) {
    if (x <= kQuarterPi) return {0, {x, 0}};
    return reduce(x);
}

bool isFinite(double x) { return x - x == x - x; }

// Below 2^-27 tan, atan and sin round to x itself, cos to 1.
constexpr double kTiny = 0x1p-27;

}  // namespace

double tan(double x) {
    if (!isFinite(x)) return x - x;  // NaN stays NaN; infinity gives NaN
    const double a = x < 0 ? -x : x;
    if (a < kTiny) return x;
    const Reduced reduced = reduceAny(a);
    const DD s = sinOfReduced(reduced.r);
    const DD c = cosOfReduced(reduced.r);
    const DD t = (reduced.quadrant & 1) ? neg(div(c, s)) : div(s, c);
    return x < 0 ? -t.hi : t.hi;
}

double sin(double x) {
    if (!isFinite(x)) return x - x;
    const double a = x < 0 ? -x : x;
    if (a < kTiny) return x;
    const Reduced reduced = reduceAny(a);
    DD v = (reduced.quadrant & 1) ? cosOfReduced(reduced.r) : sinOfReduced(reduced.r);
    if (reduced.quadrant & 2) v = neg(v);
    return x < 0 ? -v.hi : v.hi;
}

double cos(double x) {
    if (!isFinite(x)) return x - x;
    const double a = x < 0 ? -x : x;
    if (a < kTiny) return 1;
    const Reduced reduced = reduceAny(a);
    DD v = (reduced.quadrant & 1) ? sinOfReduced(reduced.r) : cosOfReduced(reduced.r);
    if (((reduced.quadrant + 1) & 2) != 0) v = neg(v);
    return v.hi;
}

double atan(double x) {
    if (x != x) return x + x;
    const double a = x < 0 ? -x : x;
    if (a < kTiny) return x;
    DD result;
    if (a > 0x1p60) {
        // pi/2 - 1/a rounds to pi/2 (and infinity gives pi/2 exactly).
        result = kHalfPi;
    } else {
        // atan a = pi/2 - atan(1/a) beyond 1; then atan y = atan(j/8) +
        // atan t with t = (y - j/8) / (1 + y j/8), |t| <= 1/16.
        const bool inverted = a > 1;
        const DD y = inverted ? div({1, 0}, {a, 0}) : DD{a, 0};
        const int j = static_cast<int>(y.hi * 8 + 0.5);
        const double c = j / 8.0;
        const DD t = div(add(y, {-c, 0}), add({1, 0}, mul(y, {c, 0})));
        const DD series = mul(t, alternatingSeries(mul(t, t), 13, [](int n) { return kInverseOdd[n]; }));
        result = add(kAtanEighths[j], series);
        if (inverted) result = add(kHalfPi, neg(result));
    }
    return x < 0 ? -result.hi : result.hi;
}

double sqrt(double x) {
#if defined(__i386__) || defined(__x86_64__)
    return _mm_cvtsd_f64(_mm_sqrt_sd(_mm_set_sd(x), _mm_set_sd(x)));
#else
    return std::sqrt(x);
#endif
}

}  // namespace kelvarion::math
