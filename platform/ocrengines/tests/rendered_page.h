#pragma once
// Test helper: pages rendered with a real font by render_text.py, read back as PBM or PGM rows.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

struct RenderedPage {
  int width = 0;
  int height = 0;
  int stride = 0;              // bytes per row
  std::vector<uint8_t> bytes;  // PBM: packed 1-bit rows (1 = black); PGM: 8-bit grey rows
  std::vector<uint8_t*> rows;  // one pointer per row into `bytes`
  uint8_t** Rows() { return rows.data(); }
};

// Renders `items` ("x,y,size,text") onto a width x height page; `extra` may hold --rotate DEG,
// --invert or --font PATH (DejaVu Sans without it). `path` ending in .pbm gives a 1-bit page, .pgm a grey one. Throws when the page
// can't be made, which fails the calling test.
RenderedPage RenderPage(const std::filesystem::path& path, int width, int height,
                        const std::vector<std::string>& items,
                        const std::vector<std::string>& extra = {});
