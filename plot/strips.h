// Stacked strips: graph windows that show several curves one above the
// other, each strip with its own vertical scale and one shared horizontal
// axis in a strip of its own at the bottom. The analyzer's all-pairs window
// and the history viewer's windows are drawn this way.
#pragma once

#include <string>
#include <string_view>

#include "plot/toolkit.h"

namespace korb::plot {

// Text with its top-left corner `raise` pixels above the pixel row of the
// real point (x, y), in `colour` (negative: keep the current one).
void RaisedText(Toolkit& tk, double x, double y, int raise, int colour, std::string_view font,
                std::string_view text);

// RaisedText that raises the text further where it would run below the
// viewport's last row (a label of a strip's lowest value).
void RaisedTextInside(Toolkit& tk, double x, double y, int raise, int colour, std::string_view font,
                      std::string_view text);

// The points (x(i), y(i)), i = i1..i2, joined by solid lines in the current
// colour, exactly as a move to the first point and a line to each further
// one would draw them. x(i) is x[i - 1]; y(i) is y[(i - 1) * ystride].
//
// A long history puts thousands of points into one pixel column; the lines
// between points of one column only ever cover the rows between the
// column's lowest and highest point, so each column is drawn as one
// vertical line plus the line over to the next column.
void CurveLines(Toolkit& tk, const double* x, const double* y, long ystride, long i1, long i2);

// The axis strip under the stacked strips.
struct AxisStrip {
  int x1 = 2, top = 0, x2 = 500, bottom = 0;  // pixel rectangle (ViewPaint)
  int background = 15;
  double xleft = 0, xright = 1;     // real window in x; y runs from -10 to 1
  double lineFrom = 0, lineTo = 1;  // the axis line at y = 0; the exponent label at x = lineTo
  double first = 0, step = 1;       // tick k = 0..ticks lies at first + k * step
  int ticks = 0;
  double tickLow = -1, tickHigh = 0;  // each tick mark runs between these heights
  double e = 0;                       // labels show x / 10^e
  bool narrowBelowTen = false;        // F4.2 for a label below 10 (else F5.2 throughout)
  int lineColour = 0, textColour = 0;
  std::string font = "n11";
  std::string unit;  // at (unitX, -5)
  double unitX = 0;
};

// Paints the strip, draws the axis line and the ticks with labels (each an
// 8-character text through LeadZero, its digits centred on the tick, under
// the ticks' lower ends), and on the row under the labels the exponent label
// "x10^" and e as I3 (ending where the axis line or the last label ends) and
// the unit (from unitX).
void DrawAxisStrip(Toolkit& tk, const AxisStrip& a);

}  // namespace korb::plot
