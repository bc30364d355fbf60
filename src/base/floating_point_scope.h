// The floating-point state an export runs in, whatever its host set.
//
// The control words belong to the calling thread, and hosts change them:
// Delphi unmasks invalid operation, zero-divide and overflow in MXCSR ($1900)
// or in the x87 control word ($1332), VB6, MSVC and .NET hosts (and every
// CreateThread worker) run the x87 unit at 53-bit precision, Direct3D hosts
// at 24-bit. A scope saves the whole x87 environment and MXCSR, runs the
// library with every exception masked, rounding to nearest, no flush to zero
// and the x87 unit at 64-bit precision, and puts back exactly what it found
// (the exception flags included) when it ends, by return or by unwinding:
//
//     FloatingPointScope scope;   // first thing in an export
//
// The x87 unit runs at its own default, 64-bit precision (what fninit sets,
// and what MinGW programs start with): under Wine GDI computes in the
// calling thread, and text turned by an escapement lands a pixel elsewhere
// at 53 bits than at 64, so the one precision the library draws with is the
// one its Linux stand-in was measured against; long double arithmetic (the
// stand-in's ellipses) expects it too.
#pragma once

#include <cstdint>

#if !(defined(__i386__) || defined(__x86_64__))
#include <cfenv>
#endif

namespace kelvarion {

#if defined(__i386__) || defined(__x86_64__)

// MXCSR: all six exceptions masked, round to nearest, no FTZ or DAZ.
inline constexpr uint32_t kLibraryMxcsr = 0x1F80;
// x87: all exceptions masked, round to nearest, 64-bit precision.
inline constexpr uint16_t kLibraryX87Control = 0x037F;

class FloatingPointScope {
public:
    FloatingPointScope() noexcept {
        // fnstenv stores the control word, the status word (flags) and the
        // rest of the environment, and masks every x87 exception itself, so
        // no flag the host left pending can trap from here on.
        __asm__ volatile("fnstenv %0" : "=m"(x87_) : : "memory");
        __asm__ volatile("stmxcsr %0" : "=m"(mxcsr_) : : "memory");
        const uint16_t control = kLibraryX87Control;
        const uint32_t mxcsr = kLibraryMxcsr;
        __asm__ volatile("fnclex\n\tfldcw %0" : : "m"(control) : "memory");
        __asm__ volatile("ldmxcsr %0" : : "m"(mxcsr) : "memory");
    }
    ~FloatingPointScope() {
        __asm__ volatile("ldmxcsr %0" : : "m"(mxcsr_) : "memory");
        __asm__ volatile("fldenv %0" : : "m"(x87_) : "memory");
    }
    FloatingPointScope(const FloatingPointScope&) = delete;
    FloatingPointScope& operator=(const FloatingPointScope&) = delete;

private:
    // The 28-byte environment of fnstenv (32-bit operand size).
    struct X87Environment {
        uint8_t bytes[28];
    };
    X87Environment x87_;
    uint32_t mxcsr_ = 0;
};

#else

// Elsewhere the C library's environment: the default one (exceptions
// masked, round to nearest) for the scope, the host's restored after it.
class FloatingPointScope {
public:
    FloatingPointScope() noexcept {
        std::fegetenv(&saved_);
        std::fesetenv(FE_DFL_ENV);
    }
    ~FloatingPointScope() { std::fesetenv(&saved_); }
    FloatingPointScope(const FloatingPointScope&) = delete;
    FloatingPointScope& operator=(const FloatingPointScope&) = delete;

private:
    std::fenv_t saved_;
};

#endif

}  // namespace kelvarion
