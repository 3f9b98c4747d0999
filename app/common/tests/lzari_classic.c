/* The classic 1989 LZARI coder in its original global-variable form, reading from and writing
   to memory instead of files. Used only to compare the codec's bytes against. */
#include "lzari_classic.h"

#include <stdlib.h>
#include <string.h>

/* Packs and unpacks one memory buffer with a sliding dictionary whose literals, match lengths and
   distances go through an arithmetic coder. The encoder keeps recent strings of a 4096-byte ring
   in binary search trees, finds a long earlier match for the string at r and codes either one byte
   or a length and a distance; the decoder runs the same frequency model and refills the same ring.
   The state lives in file-level statics, so Start must come first in each run and two runs cannot
   overlap. */
#define N 4096
#define F 60
#define THRESHOLD 2
#define NIL N
#define M 15
#define Q1 (1UL << M)
#define Q2 (2 * Q1)
#define Q3 (3 * Q1)
#define Q4 (4 * Q1)
#define MAX_CUM (Q1 - 1)
#define N_CHAR (256 - THRESHOLD + F)

static const unsigned char *in_data;
static size_t in_size, in_pos;
static unsigned char *out_data;
static size_t out_size, out_cap;

static unsigned long textsize, codesize;
/* The first F - 1 bytes are repeated behind the ring, so a string of 60 bytes that starts at 4095
   can be compared without wrapping. */
static unsigned char text_buf[N + F - 1];
/* Index N serves as NIL and has a slot of its own, so a write to dad[NIL] hits no real node.
   rson[N + 1] to rson[N + 256] are the tree roots, one for each first byte. */
static int match_position, match_length, lson[N + 1], rson[N + 257], dad[N + 1];
static unsigned long low, high, value;
static int shifts;
static int char_to_sym[N_CHAR], sym_to_char[N_CHAR + 1];
static unsigned int sym_freq[N_CHAR + 1], sym_cum[N_CHAR + 1], position_cum[N + 1];
static unsigned int put_buffer, put_mask, get_buffer, get_mask;

static int in_getc(void) { return in_pos < in_size ? in_data[in_pos++] : -1; }

static void out_putc(int c) {
  if (out_size == out_cap) {
    out_cap = out_cap ? 2 * out_cap : 256;
    out_data = (unsigned char *)realloc(out_data, out_cap);
  }
  out_data[out_size++] = (unsigned char)c;
}

static void PutBit(int bit) {
  if (bit) put_buffer |= put_mask;
  if ((put_mask >>= 1) == 0) {
    out_putc((int)put_buffer);
    put_buffer = 0;
    put_mask = 128;
    codesize++;
  }
}

static void FlushBitBuffer(void) {
  int i;
  for (i = 0; i < 7; i++) PutBit(0);
}

static int GetBit(void) {
  if ((get_mask >>= 1) == 0) {
    get_buffer = (unsigned int)in_getc();
    get_mask = 128;
  }
  return (get_buffer & get_mask) != 0;
}

static void InitTree(void) {
  int i;
  for (i = N + 1; i <= N + 256; i++) rson[i] = NIL;
  for (i = 0; i < N; i++) dad[i] = NIL;
}

/* Adds the string at r to its tree and leaves the longest match met on the way in match_length and
   match_position, with the smaller distance on a tie. The root is chosen by the first byte, so
   comparing starts at byte 1. */
static void InsertNode(int r) {
  int i, p, cmp, temp;
  unsigned char *key;
  cmp = 1;
  key = &text_buf[r];
  p = N + 1 + key[0];
  rson[r] = lson[r] = NIL;
  match_length = 0;
  for (;;) {
    if (cmp >= 0) {
      if (rson[p] != NIL) p = rson[p];
      else { rson[p] = r; dad[r] = p; return; }
    } else {
      if (lson[p] != NIL) p = lson[p];
      else { lson[p] = r; dad[r] = p; return; }
    }
    for (i = 1; i < F; i++)
      if ((cmp = key[i] - text_buf[p + i]) != 0) break;
    if (i > THRESHOLD) {
      if (i > match_length) {
        match_position = (r - p) & (N - 1);
        if ((match_length = i) >= F) break;
      } else if (i == match_length) {
        if ((temp = (r - p) & (N - 1)) < match_position) match_position = temp;
      }
    }
  }
  /* A full 60-byte match puts r in p's place instead of growing the tree. Setting dad[p] to NIL
     makes a later DeleteNode(p) return at once. */
  dad[r] = dad[p];
  lson[r] = lson[p];
  rson[r] = rson[p];
  dad[lson[p]] = r;
  dad[rson[p]] = r;
  if (rson[dad[p]] == p) rson[dad[p]] = r;
  else lson[dad[p]] = r;
  dad[p] = NIL;
}

static void DeleteNode(int p) {
  int q;
  if (dad[p] == NIL) return;
  if (rson[p] == NIL) q = lson[p];
  else if (lson[p] == NIL) q = rson[p];
  else {
    q = lson[p];
    if (rson[q] != NIL) {
      do { q = rson[q]; } while (rson[q] != NIL);
      rson[dad[q]] = lson[q];
      dad[lson[q]] = dad[q];
      lson[q] = lson[p];
      dad[lson[p]] = q;
    }
    rson[q] = rson[p];
    dad[rson[p]] = q;
  }
  dad[q] = dad[p];
  if (rson[dad[p]] == p) rson[dad[p]] = q;
  else lson[dad[p]] = q;
  dad[p] = NIL;
}

static void StartModel(void) {
  int ch, sym, i;
  sym_cum[N_CHAR] = 0;
  for (sym = N_CHAR; sym >= 1; sym--) {
    ch = sym - 1;
    char_to_sym[ch] = sym;
    sym_to_char[sym] = ch;
    sym_freq[sym] = 1;
    sym_cum[sym - 1] = sym_cum[sym] + sym_freq[sym];
  }
  /* Frequency 0 at index 0 is a sentinel: real symbols keep at least 1, so the search in
     UpdateModel stops at index 1 at the latest. */
  sym_freq[0] = 0;
  position_cum[N] = 0;
  for (i = N; i >= 1; i--) position_cum[i - 1] = position_cum[i] + 10000 / (i + 200);
}

/* Keeps the symbols sorted by falling frequency, with sym_cum[i] the sum of the frequencies above
   index i. Halving rounds up so that no symbol drops to 0 and loses its share. The coded symbol
   first swaps with the first one of equal frequency, then gains 1: the first 'a', symbol 98, moves
   to 1. */
static void UpdateModel(int sym) {
  int i, c, ch_i, ch_sym;
  if (sym_cum[0] >= MAX_CUM) {
    c = 0;
    for (i = N_CHAR; i > 0; i--) {
      sym_cum[i] = c;
      c += (sym_freq[i] = (sym_freq[i] + 1) >> 1);
    }
    sym_cum[0] = c;
  }
  for (i = sym; sym_freq[i] == sym_freq[i - 1]; i--) {}
  if (i < sym) {
    ch_i = sym_to_char[i];
    ch_sym = sym_to_char[sym];
    sym_to_char[i] = ch_sym;
    sym_to_char[sym] = ch_i;
    char_to_sym[ch_i] = sym;
    char_to_sym[ch_sym] = i;
  }
  sym_freq[i]++;
  while (--i >= 0) sym_cum[i]++;
}

static void Output(int bit) {
  PutBit(bit);
  for (; shifts > 0; shifts--) PutBit(!bit);
}

/* Doubles the interval until it is wide enough for the next symbol. While it straddles the middle
   within Q1 to Q3 the next bit is still open, so shifts counts it and Output later writes that
   many opposite bits behind the decided one. */
static void Narrow(void) {
  for (;;) {
    if (high <= Q2) Output(0);
    else if (low >= Q2) { Output(1); low -= Q2; high -= Q2; }
    else if (low >= Q1 && high <= Q3) { shifts++; low -= Q1; high -= Q1; }
    else break;
    low += low;
    high += high;
  }
}

static void EncodeChar(int ch) {
  int sym = char_to_sym[ch];
  unsigned long range = high - low;
  /* high comes first because it needs the old low. For a first 'a' the range 131072 and the sums
     217 and 216 of 314 give high 90581 and low 90164, so the first bit is 1. */
  high = low + (range * sym_cum[sym - 1]) / sym_cum[0];
  low += (range * sym_cum[sym]) / sym_cum[0];
  Narrow();
  UpdateModel(sym);
}

static void EncodePosition(int position) {
  unsigned long range = high - low;
  high = low + (range * position_cum[position]) / position_cum[0];
  low += (range * position_cum[position + 1]) / position_cum[0];
  Narrow();
}

static void EncodeEnd(void) {
  /* The extra pending bit makes the end at least 01 or 10, a quarter that lies wholly inside the
     interval, whatever bits the decoder reads after it. */
  shifts++;
  if (low < Q1) Output(0);
  else Output(1);
  FlushBitBuffer();
}

static int BinarySearchSym(unsigned int x) {
  int i = 1, j = N_CHAR, k;
  while (i < j) {
    k = (i + j) / 2;
    if (sym_cum[k] > x) i = k + 1;
    else j = k;
  }
  return i;
}

static int BinarySearchPos(unsigned int x) {
  int i = 1, j = N, k;
  while (i < j) {
    k = (i + j) / 2;
    if (position_cum[k] > x) i = k + 1;
    else j = k;
  }
  return i - 1;
}

static void StartDecode(void) {
  int i;
  for (i = 0; i < M + 2; i++) value = 2 * value + GetBit();
}

static void Widen(void) {
  for (;;) {
    if (low >= Q2) { value -= Q2; low -= Q2; high -= Q2; }
    else if (low >= Q1 && high <= Q3) { value -= Q1; low -= Q1; high -= Q1; }
    else if (high > Q2) break;
    low += low;
    high += high;
    value = 2 * value + GetBit();
  }
}

static int DecodeChar(void) {
  int sym, ch;
  unsigned long range = high - low;
  sym = BinarySearchSym((unsigned int)(((value - low + 1) * sym_cum[0] - 1) / range));
  high = low + (range * sym_cum[sym - 1]) / sym_cum[0];
  low += (range * sym_cum[sym]) / sym_cum[0];
  Widen();
  /* The character is read before UpdateModel, which may move it to another index. */
  ch = sym_to_char[sym];
  UpdateModel(sym);
  return ch;
}

static int DecodePosition(void) {
  int position;
  unsigned long range = high - low;
  position = BinarySearchPos((unsigned int)(((value - low + 1) * position_cum[0] - 1) / range));
  high = low + (range * position_cum[position]) / position_cum[0];
  low += (range * position_cum[position + 1]) / position_cum[0];
  Widen();
  return position;
}

static void Start(const unsigned char *in, size_t n) {
  in_data = in;
  in_size = n;
  in_pos = 0;
  out_data = NULL;
  out_size = out_cap = 0;
  textsize = codesize = 0;
  low = 0;
  high = Q4;
  value = 0;
  shifts = 0;
  put_buffer = 0;
  put_mask = 128;
  get_buffer = 0;
  get_mask = 0;
}

size_t classic_lzari_encode(const unsigned char *in, size_t n, unsigned char **out) {
  int i, c, len, r, s, last_match_length;
  Start(in, n);
  textsize = n;
  for (i = 0; i < 4; i++) out_putc((int)((textsize >> (8 * i)) & 0xFF));
  codesize += 4;
  if (textsize != 0) {
    textsize = 0;
    StartModel();
    InitTree();
    s = 0;
    r = N - F;
    for (i = s; i < r; i++) text_buf[i] = ' ';
    for (len = 0; len < F && (c = in_getc()) != -1; len++) text_buf[r + len] = (unsigned char)c;
    textsize = len;
    /* Inserting the strings before r lets leading spaces match at once. r goes in last because its
       match is the one coded next. */
    for (i = 1; i <= F; i++) InsertNode(r - i);
    InsertNode(r);
    do {
      if (match_length > len) match_length = len;
      if (match_length <= THRESHOLD) {
        match_length = 1;
        EncodeChar(text_buf[r]);
      } else {
        EncodeChar(255 - THRESHOLD + match_length);
        EncodePosition(match_position - 1);
      }
      last_match_length = match_length;
      for (i = 0; i < last_match_length && (c = in_getc()) != -1; i++) {
        /* The old string must leave the tree before its byte is overwritten, since the tree
           compares the ring's live bytes. */
        DeleteNode(s);
        text_buf[s] = (unsigned char)c;
        if (s < F - 1) text_buf[s + N] = (unsigned char)c;
        s = (s + 1) & (N - 1);
        r = (r + 1) & (N - 1);
        InsertNode(r);
      }
      textsize += i;
      while (i++ < last_match_length) {
        DeleteNode(s);
        s = (s + 1) & (N - 1);
        r = (r + 1) & (N - 1);
        if (--len) InsertNode(r);
      }
    } while (len > 0);
    EncodeEnd();
  }
  *out = out_data;
  return out_size;
}

size_t classic_lzari_decode(const unsigned char *in, size_t n, unsigned char **out) {
  int i, j, k, r, c;
  unsigned long count;
  Start(in, n);
  for (i = 0; i < 4; i++) textsize |= (unsigned long)in_getc() << (8 * i);
  if (textsize != 0) {
    StartDecode();
    StartModel();
    for (i = 0; i < N - F; i++) text_buf[i] = ' ';
    r = N - F;
    for (count = 0; count < textsize;) {
      c = DecodeChar();
      if (c < 256) {
        out_putc(c);
        text_buf[r++] = (unsigned char)c;
        r &= (N - 1);
        count++;
      } else {
        i = (r - DecodePosition() - 1) & (N - 1);
        j = c - 255 + THRESHOLD;
        /* Copying byte by byte lets a match overlap its own output: distance 1 and length 5 repeat
           the last byte five times. */
        for (k = 0; k < j; k++) {
          c = text_buf[(i + k) & (N - 1)];
          out_putc(c);
          text_buf[r++] = (unsigned char)c;
          r &= (N - 1);
          count++;
        }
      }
    }
  }
  *out = out_data;
  return out_size;
}
