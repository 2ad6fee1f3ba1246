// The graph fonts as a module of their own, loaded by the programs on the
// first glyph a scripted run asks for: most batch runs draw no text, and
// linking Qt into the programs made every run load its libraries first
// (some 20 ms of a 60 ms analysis). The module owns the application object
// the font engine needs, when the process has none yet.
#include <QGuiApplication>
#include <memory>

#include "plot/fonts/glyph_module.h"
#include "plot/fonts/qt_glyphs.h"

namespace {

class QtGlyphSource : public korb::plot::GlyphSource {
 public:
  QtGlyphSource(int* argc, char** argv) {
    if (!QGuiApplication::instance()) app_ = std::make_unique<QGuiApplication>(*argc, argv);
    glyphs_ = std::make_unique<korb::plot::QtGlyphs>();
  }
  ~QtGlyphSource() override {
    // The glyphs need the application for their whole life: go first.
    glyphs_.reset();
    app_.reset();
  }
  korb::plot::FontMetrics metrics(int font) override { return glyphs_->metrics(font); }
  const korb::plot::Glyph& glyph(int font, char32_t ch) override {
    return glyphs_->glyph(font, ch);
  }

 private:
  std::unique_ptr<QGuiApplication> app_;
  std::unique_ptr<korb::plot::QtGlyphs> glyphs_;
};

}  // namespace

extern "C" korb::plot::GlyphSource* korb_glyphs_open(int* argc, char** argv) {
  return new QtGlyphSource(argc, argv);
}
