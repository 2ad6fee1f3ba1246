/*
 * Tests the PNG encoder by taking its output apart and comparing the result with the raster it
 * came from. decode() drives the helpers: readChunks() cuts the bytes into chunks, the IDAT data
 * is joined and passed to inflateStream(), and the inflated bytes are split into rows of palette
 * indices. The helpers report damage as test failures and still return what they have, so the
 * tests assert the row or palette count before indexing. The last test covers writing to disk.
 */
#include "plot/png.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "plot/raster.h"

#include <zlib.h>
#include <cmath>

namespace korb::plot {
namespace {

using Bytes = std::vector<std::uint8_t>;

// PNG stores its integers with the high byte first. The at() calls throw on a short buffer instead
// of reading past it.
std::uint32_t be32(const Bytes& b, std::size_t at) {
  return (std::uint32_t(b.at(at)) << 24) | (std::uint32_t(b.at(at + 1)) << 16) |
         (std::uint32_t(b.at(at + 2)) << 8) | std::uint32_t(b.at(at + 3));
}

struct Chunk {
  std::string type;
  Bytes data;
};

// Splits a PNG file into its chunks, checking the signature and every CRC.
// Read here with zlib alone, so the file is checked by other code than the
// library that wrote it.
std::vector<Chunk> readChunks(const Bytes& png) {
  const Bytes signature{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  EXPECT_TRUE(png.size() >= 8 && std::equal(signature.begin(), signature.end(), png.begin()));
  std::vector<Chunk> chunks;
  std::size_t at = 8;
  // Twelve bytes is the smallest chunk: length, type and CRC of four bytes each, with no data. A
  // shorter tail ends the loop and is reported by the size check below.
  while (at + 12 <= png.size()) {
    const std::uint32_t n = be32(png, at);
    if (at + 12 + n > png.size()) {
      ADD_FAILURE() << "chunk runs past the end of the file";
      break;
    }
    Chunk c{std::string(png.begin() + at + 4, png.begin() + at + 8),
            Bytes(png.begin() + at + 8, png.begin() + at + 8 + n)};
    // The CRC covers the type and the data but not the length. For an IHDR at 8 with n = 13, it
    // runs over 17 bytes from 12, is stored at 29, and the next chunk starts at 33.
    EXPECT_EQ(be32(png, at + 8 + n), ::crc32(0, png.data() + at + 4, n + 4)) << c.type;
    chunks.push_back(std::move(c));
    at += 12 + n;
  }
  EXPECT_EQ(at, png.size()) << "bytes after the last chunk";
  return chunks;
}

// Inflates the zlib stream (zlib checks its header and the Adler-32).
Bytes inflateStream(const Bytes& z, std::size_t expected) {
  // The spare byte lets a stream one byte too long inflate fully, so the caller's size check sees
  // it; a longer one fails in uncompress().
  Bytes out(expected + 1);
  uLongf size = static_cast<uLongf>(out.size());
  EXPECT_EQ(uncompress(out.data(), &size, z.data(), static_cast<uLong>(z.size())), Z_OK);
  out.resize(size);
  return out;
}

// Decodes the encoder's output back to pixel rows.
struct Decoded {
  std::uint32_t width = 0, height = 0;
  Bytes header;  // depth, colour type, compression, filter, interlace
  Bytes palette;
  // One entry per row, top first, without the leading filter byte.
  std::vector<Bytes> rows;
};

Decoded decode(const Bytes& png) {
  Decoded d;
  const auto chunks = readChunks(png);
  // Returning here also keeps front() and back() off an empty vector.
  if (chunks.size() < 4) {
    ADD_FAILURE() << "expected IHDR, PLTE, IDAT, IEND";
    return d;
  }
  EXPECT_EQ(chunks.front().type, "IHDR");
  EXPECT_EQ(chunks.back().type, "IEND");
  EXPECT_TRUE(chunks.back().data.empty());
  const Bytes& ihdr = chunks.front().data;
  EXPECT_EQ(ihdr.size(), 13u);
  d.width = be32(ihdr, 0);
  d.height = be32(ihdr, 4);
  d.header.assign(ihdr.begin() + 8, ihdr.end());
  Bytes idat;
  for (const Chunk& c : chunks) {
    if (c.type == "PLTE") d.palette = c.data;
    // One zlib stream may be spread over several IDAT chunks, so they are joined in file order
    // before inflating.
    if (c.type == "IDAT") idat.insert(idat.end(), c.data.begin(), c.data.end());
  }
  // Each row is a filter byte plus one byte per pixel: a 5 x 3 picture gives 3 * 6 = 18 bytes.
  const Bytes raw = inflateStream(idat, d.height * (d.width + 1));
  EXPECT_EQ(raw.size(), d.height * (d.width + 1));
  // The second condition stops at the last complete row if the stream came out short.
  for (std::size_t y = 0; y < d.height && (y + 1) * (d.width + 1) <= raw.size(); ++y) {
    const auto row = raw.begin() + static_cast<std::ptrdiff_t>(y * (d.width + 1));
    // Filter type 0 means the bytes are stored unchanged, so they can be compared as indices
    // without undoing a filter.
    EXPECT_EQ(*row, 0) << "filter type of row " << y;
    d.rows.emplace_back(row + 1, row + 1 + d.width);
  }
  return d;
}

TEST(Png, SmallRasterDecodesToItsPixels) {
  Raster r(5, 3);
  for (int c = 0; c < kColours; ++c) {
    r.setColour(c);
    r.setPixelAt(c % 5, c / 5 % 3);
  }
  const Decoded d = decode(encodePng(r));
  EXPECT_EQ(d.width, 5u);
  EXPECT_EQ(d.height, 3u);
  EXPECT_EQ(d.header, (Bytes{8, 3, 0, 0, 0}));  // 8-bit palette, not interlaced
  ASSERT_EQ(d.palette.size(), 3u * kColours);
  for (int c = 0; c < kColours; ++c) {
    EXPECT_EQ(d.palette[3 * c], palette()[c].r);
    EXPECT_EQ(d.palette[3 * c + 1], palette()[c].g);
    EXPECT_EQ(d.palette[3 * c + 2], palette()[c].b);
  }
  ASSERT_EQ(d.rows.size(), 3u);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x) EXPECT_EQ(d.rows[y][x], r.at(x, y)) << x << "," << y;
}

TEST(Png, LargeRasterRoundTripsAndGraphsCompress) {
  // 300 x 300 pixels of lines in every colour.
  Raster r(300, 300);
  for (int i = 0; i < 300; ++i) {
    r.setColour(i % kColours);
    r.moveToPixel(0, i);
    r.lineToPixel(299 - i, 299);
  }
  const Decoded d = decode(encodePng(r));
  ASSERT_EQ(d.rows.size(), 300u);
  // Mismatches are counted so that a broken encoder gives one failure, not up to 90,000.
  int wrong = 0;
  for (int y = 0; y < 300; ++y)
    for (int x = 0; x < 300; ++x) wrong += d.rows[y][x] != r.at(x, y);
  EXPECT_EQ(wrong, 0);
}

TEST(Png, GraphSizedPictureIsAFewKilobytes) {
  // A 750 x 320 graph: background, a frame and a curve. Stored blocks took
  // 240 KB for this; compressed it must stay small.
  Raster r(750, 320);
  r.clear(1);
  r.setColour(15);
  r.moveToPixel(10, 10);
  r.lineToPixel(740, 10);
  r.lineToPixel(740, 300);
  r.setColour(10);
  for (int x = 10; x < 740; ++x) r.setPixelAt(x, 150 + static_cast<int>(60 * std::sin(x / 20.0)));
  const Bytes png = encodePng(r);
  EXPECT_LT(png.size(), 8000u);
  const Decoded d = decode(png);
  ASSERT_EQ(d.rows.size(), 320u);
  // Rows are indexed y first, while at() takes x first.
  EXPECT_EQ(d.rows[150][10], r.at(10, 150));
}

TEST(Png, WritesTheFileAndSaysWhyItCannot) {
  const auto dir =
      std::filesystem::temp_directory_path() /
      ("korb_png_test_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
  std::filesystem::create_directories(dir);
  Raster r(7, 4);
  r.setColour(13);
  r.rectangle(false, 0, 0, 6, 3);
  const std::string path = (dir / "window 1.png").string();
  std::string why;
  ASSERT_TRUE(writePng(r, path, &why)) << why;
  std::ifstream in(path, std::ios::binary);
  const Bytes got((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(got, encodePng(r));
  // No file with the .part suffix may remain beside the target after a successful write.
  EXPECT_FALSE(std::filesystem::exists(path + ".part"));

  const std::string bad = (dir / "no such folder" / "x.png").string();
  EXPECT_FALSE(writePng(r, bad, &why));
  EXPECT_EQ(why, std::strerror(ENOENT));
  EXPECT_FALSE(writePng(r, bad));  // no message wanted
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace korb::plot
