// SIMD: which instruction sets a build may use, said once for every module with a
// vector form. Each of those keeps its plain form beside the vector one: the
// portable build (-DVELK_NO_SSE2) takes the plain forms alone, and the tests
// compare the two wherever both are built.
//   VELK_SSE2  SSE2 intrinsics (<emmintrin.h>, <immintrin.h> for the SSE2 part):
//              on x86-64, and in the browser build, whose -msimd128 -msse2 turns
//              them into WebAssembly SIMD. 32-bit x86 takes the plain forms: the
//              line forms move 64-bit lanes into general registers.
//   VELK_WIDE  AVX2 and AVX-512 as well, compiled through target attributes and
//              taken only where foundation/cpu finds them at run time: x86-64
//              with a GNU compiler (the browser has no such instructions).
#pragma once

#if defined(__SSE2__) && !defined(VELK_NO_SSE2) && !defined(__i386__)
#define VELK_SSE2 1
#if defined(__GNUC__) && defined(__x86_64__)
#define VELK_WIDE 1
#endif
#endif
