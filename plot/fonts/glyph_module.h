// The entry of the glyph module (libkorb-glyphs.so), looked up by name
// after the programs load it. `argc` must outlive the returned source (the
// application object it may make keeps a reference); delete the source on
// the thread that made it, before unloading the module.
#pragma once

#include "plot/raster.h"

extern "C" korb::plot::GlyphSource* korb_glyphs_open(int* argc, char** argv);

namespace korb::plot {
inline constexpr const char* kGlyphModuleFile = "libkorb-glyphs.so";
inline constexpr const char* kGlyphModuleEntry = "korb_glyphs_open";
using GlyphModuleEntry = GlyphSource* (*)(int* argc, char** argv);
}  // namespace korb::plot
