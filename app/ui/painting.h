#pragma once

class QPainter;

namespace painting {

// Whether a picture made at the painter's device pixel ratio lands on whole device pixels
// where the painter draws it: the painter scales by that ratio, a whole number, and moves
// by whole pixels. A picture drawn anywhere else is resampled.
bool mapsToWholePixels(const QPainter& painter);

} // namespace painting
