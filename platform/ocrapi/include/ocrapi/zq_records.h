#ifndef OCRAPI_ZQ_RECORDS_H
#define OCRAPI_ZQ_RECORDS_H
/*
 * The image toolbox's rectangle and image records. They cross between libraries that do not
 * link the toolbox: the Chinese region recogniser hands its region image to the per-line
 * character recogniser inside its context. The toolbox's own header includes this one.
 *
 * Rectangles have exclusive right and bottom. 1-bit rows pack 8 pixels per byte, the leftmost
 * pixel in the most significant bit, bit value 1 = black.
 */
#include <stdint.h>

typedef struct _zq_rect {
    uint16_t left, top, right, bottom; /* right and bottom exclusive */
} _zq_rect;

#define ZQ_IMAGE_BINARY 0 /* 1 bit per pixel */
#define ZQ_IMAGE_GRAY 1   /* 8 bits per pixel */
#define ZQ_IMAGE_COLOR 2  /* 24 bits per pixel */
#define ZQ_NAME_LEN 260

typedef struct _zq_image {
    char name[ZQ_NAME_LEN];
    uint16_t width;
    uint16_t height;
    uint8_t type;
    uint16_t lineBytes;
    uint16_t xRes;
    uint16_t yRes;      /* images read from a glyph file carry the glyph label here */
    uint8_t** lines;    /* height row pointers into pixels */
    uint8_t* pixels;    /* height * lineBytes bytes */
} _zq_image;

#endif
