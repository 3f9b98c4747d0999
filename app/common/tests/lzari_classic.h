#pragma once
#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif
/* Both return the output length and hand over a malloc'ed buffer (free it). */
size_t classic_lzari_encode(const unsigned char *in, size_t n, unsigned char **out);
size_t classic_lzari_decode(const unsigned char *in, size_t n, unsigned char **out);
#ifdef __cplusplus
}
#endif
