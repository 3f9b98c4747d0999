#pragma once
// Finding a card photographed lying on a desk, and lifting it out of the photograph.
//
// A desk camera sees the card smaller than a scan would, slightly turned and in perspective,
// with a margin of desk around it. The finder looks for the card's four straight edges; the
// warp samples the quadrilateral they enclose into an upright rectangle of the card's own
// proportions, enlarged to the size at which the readers read cards best.
#include <array>
#include <optional>

#include "imagecodec/raster.h"

namespace recogimage {

struct QuadPoint {
  double x = 0;
  double y = 0;
};

// Corners in image pixels: top left, top right, bottom right, bottom left.
using CardQuad = std::array<QuadPoint, 4>;

// The card's corners in a 24-bit (or 8-bit grey) photograph, when its edges stand out from the
// desk as straight lines over a good part of their length with desk beyond them (edges may come
// within a few pixels of the image's border; one edge may lie on it, a margin of nothing on that
// side), and enclose a card's proportions.
// The corners lie a few pixels inside the edges, clear of their blur (a corner that lay just
// beyond the image's border may stay a pixel or two beyond it). Nothing (std::nullopt)
// for an image of another depth, a scan that the card fills, or edges that are not straight
// lines (text, bands and panels of a card that fills the image): the caller then reads the
// image as it stands.
std::optional<CardQuad> FindCardOnDesk(const imagecodec::Raster& image);

// Samples the quadrilateral `quad` of the 8-bit grey `grey` into `target` (made 8-bit,
// width x height) by the perspective map that takes the corners to the target's corners,
// bilinearly between source pixels; points outside the source take the nearest edge pixel.
// False (target left as it was) for a source that is not 8-bit, an empty source, sizes below 1
// or above 8000, or corners that don't make a convex quadrilateral.
bool WarpQuadToRectangle(const imagecodec::Raster& grey, const CardQuad& quad, int width, int height,
                         imagecodec::Raster& target);

}  // namespace recogimage
