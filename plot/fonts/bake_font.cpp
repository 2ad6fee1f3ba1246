// Bakes bitmap fonts into a C++ table at build time, so the programs draw
// their graph texts with the same pixels on every machine and need no font
// engine at run time.
//
//   bake_font OUT.cpp NAME=FILE [NAME=FILE ...]
//
// Each FILE is a bitmap font with one strike (a PCF file, gzip-compressed or
// not), read through FreeType. For every Latin-1 code point 32..255 the
// table keeps the glyph's cell: `width` columns by `height` rows, one byte
// per row, the leftmost pixel in the top bit.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Face {
  std::string name;
  int width = 0, height = 0, ascent = 0;
  std::vector<std::vector<unsigned>> rows;  // per code point 32..255
};

constexpr unsigned kFirst = 32, kLast = 255;

bool bake(FT_Library lib, const std::string& name, const std::string& file, Face& out) {
  FT_Face face = nullptr;
  if (FT_New_Face(lib, file.c_str(), 0, &face) != 0) {
    std::cerr << "bake_font: cannot read " << file << '\n';
    return false;
  }
  if (face->num_fixed_sizes < 1 || FT_Select_Size(face, 0) != 0) {
    std::cerr << "bake_font: " << file << " has no bitmap strike\n";
    FT_Done_Face(face);
    return false;
  }
  FT_Select_Charmap(face, FT_ENCODING_UNICODE);
  out.name = name;
  out.width = static_cast<int>(face->size->metrics.max_advance >> 6);
  out.ascent = static_cast<int>(face->size->metrics.ascender >> 6);
  out.height = out.ascent - static_cast<int>(face->size->metrics.descender >> 6);
  if (out.width < 1 || out.width > 8 || out.height < 1) {
    std::cerr << "bake_font: " << file << ": cells of " << out.width << " x " << out.height
              << " pixels do not fit a byte a row\n";
    FT_Done_Face(face);
    return false;
  }
  for (unsigned cp = kFirst; cp <= kLast; ++cp) {
    std::vector<unsigned> cell(static_cast<std::size_t>(out.height), 0);
    const FT_UInt index = FT_Get_Char_Index(face, cp);
    if (index != 0 && FT_Load_Glyph(face, index, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO) == 0) {
      const FT_GlyphSlot g = face->glyph;
      const FT_Bitmap& b = g->bitmap;
      for (unsigned y = 0; y < b.rows; ++y) {
        const int row = out.ascent - g->bitmap_top + static_cast<int>(y);
        if (row < 0 || row >= out.height) continue;
        for (unsigned x = 0; x < b.width; ++x) {
          const int col = g->bitmap_left + static_cast<int>(x);
          if (col < 0 || col >= out.width) continue;
          const unsigned char byte = b.buffer[static_cast<long>(y) * b.pitch + x / 8];
          if (byte & (0x80u >> (x % 8))) cell[static_cast<std::size_t>(row)] |= 0x80u >> col;
        }
      }
    }
    out.rows.push_back(std::move(cell));
  }
  FT_Done_Face(face);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::cerr << "usage: bake_font OUT.cpp NAME=FILE...\n";
    return 2;
  }
  FT_Library lib = nullptr;
  if (FT_Init_FreeType(&lib) != 0) {
    std::cerr << "bake_font: FreeType does not start\n";
    return 1;
  }
  std::vector<Face> faces;
  for (int i = 2; i < argc; ++i) {
    const std::string arg = argv[i];
    const auto eq = arg.find('=');
    if (eq == std::string::npos) {
      std::cerr << "bake_font: expected NAME=FILE, found " << arg << '\n';
      return 2;
    }
    Face f;
    if (!bake(lib, arg.substr(0, eq), arg.substr(eq + 1), f)) return 1;
    faces.push_back(std::move(f));
  }
  FT_Done_FreeType(lib);

  std::ostringstream s;
  s << "// Made by bake_font from the fonts' files; do not edit.\n"
       "#include \"plot/baked_fonts.h\"\n\nnamespace korb::plot::baked {\n\n";
  for (const Face& f : faces) {
    s << "static const std::uint8_t k" << f.name << "Rows[] = {\n";
    for (std::size_t c = 0; c < f.rows.size(); ++c) {
      s << "   ";
      for (unsigned r : f.rows[c]) s << ' ' << r << ',';
      s << "  // " << kFirst + c << '\n';
    }
    s << "};\n";
    s << "const BitmapFont k" << f.name << "{" << f.width << ", " << f.height << ", " << f.ascent
      << ", k" << f.name << "Rows};\n\n";
  }
  s << "}  // namespace korb::plot::baked\n";

  // Written only when it changes, so a rebuild does not recompile users.
  const std::string text = s.str();
  {
    std::ifstream old(argv[1], std::ios::binary);
    std::ostringstream was;
    was << old.rdbuf();
    if (old && was.str() == text) return 0;
  }
  std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
  out << text;
  return out ? 0 : 1;
}
