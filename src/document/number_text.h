// Numbers as the SVG and PDF writers print them: at most two decimals
// (a hundredth of a canvas pixel), no exponent, no trailing zeros.
#pragma once

#include <cmath>
#include <cstdio>
#include <cstdint>
#include <string>

namespace kelvarion::document {

inline void appendNumber(std::string& out, double value) {
    if (!std::isfinite(value)) value = 0;
    // Beyond this no coordinate of a seal reaches; it keeps the product
    // inside 64 bits.
    constexpr double kLimit = 1e15;
    if (value > kLimit) value = kLimit;
    if (value < -kLimit) value = -kLimit;
    int64_t hundredths = std::llround(value * 100);
    if (hundredths < 0) {
        out.push_back('-');
        hundredths = -hundredths;
    }
    char digits[24];
    int n = 0;
    int64_t whole = hundredths / 100;
    do {
        digits[n++] = static_cast<char>('0' + whole % 10);
        whole /= 10;
    } while (whole != 0);
    while (n > 0) out.push_back(digits[--n]);
    const int fraction = static_cast<int>(hundredths % 100);
    if (fraction != 0) {
        out.push_back('.');
        out.push_back(static_cast<char>('0' + fraction / 10));
        if (fraction % 10 != 0) out.push_back(static_cast<char>('0' + fraction % 10));
    }
}

// Six decimals, for the PDF's matrices and colours.
inline void appendFine(std::string& out, double value) {
    if (!std::isfinite(value)) value = 0;
    char buffer[64];
    int n = std::snprintf(buffer, sizeof buffer, "%.6f", value);
    if (n <= 0 || n >= static_cast<int>(sizeof buffer)) n = 0;
    while (n > 0 && buffer[n - 1] == '0') --n;
    if (n > 0 && buffer[n - 1] == '.') --n;
    if (n == 0 || (n == 2 && buffer[0] == '-' && buffer[1] == '0')) {
        out.push_back('0');
        return;
    }
    out.append(buffer, static_cast<std::size_t>(n));
}

}  // namespace kelvarion::document
