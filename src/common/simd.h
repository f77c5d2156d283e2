// The SSE2 paths (every x86-64 has SSE2): HAZBOX_SSE2 is 1 where they are built. A build with
// -DHAZBOX_SIMD=OFF (HAZBOX_NO_SIMD) takes the scalar form of every block instead, so that the
// tests can show both give the same bytes.
#pragma once

#if defined(__SSE2__) && !defined(HAZBOX_NO_SIMD)
#  define HAZBOX_SSE2 1
#  include <emmintrin.h>
#else
#  define HAZBOX_SSE2 0
#endif
