#pragma once
// The thin wx side of drawing: the image is rendered into a 24-bit canvas of the destination's
// size (CRasterImageCore::Draw / DrawRect) and the canvas is blitted to the device context.
class wxDC;
class CRasterImageCore;

// As CRasterImageCore::Draw: -1 for an empty image, else 0.
int DrawOnDC(const CRasterImageCore& image, wxDC& dc, int x, int y, int width, int height);
// As CRasterImageCore::DrawRect.
int DrawRectOnDC(const CRasterImageCore& image, wxDC& dc, int x, int y, int width, int height, int left, int top,
                 int right, int bottom, unsigned colour0, unsigned colour1);
