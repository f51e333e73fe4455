// The sixteen-byte scans the reader and the writer share: texts are mostly
// plain, so strings are scanned for the bytes that need care: below 0x20,
// '"', '\\' (and, when reading, the bytes of non-ASCII characters).
#pragma once

#if defined(__SSE2__)
#include <emmintrin.h>

namespace tisko::json {

inline __m128i load16(const unsigned char* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline __m128i controls(__m128i v) { return _mm_cmpeq_epi8(_mm_max_epu8(v, _mm_set1_epi8(0x1F)), _mm_set1_epi8(0x1F)); }
inline __m128i quotes(__m128i v) {
    return _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('"')), _mm_cmpeq_epi8(v, _mm_set1_epi8('\\')));
}
inline unsigned mask_of(__m128i m) { return static_cast<unsigned>(_mm_movemask_epi8(m)); }

}  // namespace tisko::json

#endif
