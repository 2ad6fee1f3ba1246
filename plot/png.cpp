#include "plot/png.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>

#include <zlib.h>

namespace korb::plot {

namespace {

constexpr std::array<std::uint32_t, 256> makeCrcTable() {
  std::array<std::uint32_t, 256> t{};
  for (std::uint32_t n = 0; n < 256; ++n) {
    std::uint32_t c = n;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    t[n] = c;
  }
  return t;
}
constexpr auto kCrcTable = makeCrcTable();

void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  out.push_back(static_cast<std::uint8_t>(v >> 24));
  out.push_back(static_cast<std::uint8_t>(v >> 16));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
  out.push_back(static_cast<std::uint8_t>(v));
}

// Length, type, data, CRC over type and data.
void chunk(std::vector<std::uint8_t>& out, const char* type,
           const std::vector<std::uint8_t>& data) {
  put32(out, static_cast<std::uint32_t>(data.size()));
  const std::size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  put32(out, crc32(out.data() + start, out.size() - start));
}

// The zlib stream of the filtered rows. A graph is mostly flat colour, so
// deflate makes a picture of a few kilobytes where stored blocks took the
// whole raster.
std::vector<std::uint8_t> zlibDeflate(const std::vector<std::uint8_t>& raw) {
  uLongf size = compressBound(static_cast<uLong>(raw.size()));
  std::vector<std::uint8_t> z(size);
  if (compress2(z.data(), &size, raw.data(), static_cast<uLong>(raw.size()), 9) != Z_OK)
    throw std::bad_alloc();  // the only failure with a buffer of compressBound's size
  z.resize(size);
  return z;
}

}  // namespace

std::uint32_t crc32(const std::uint8_t* data, std::size_t n, std::uint32_t crc) {
  std::uint32_t c = crc ^ 0xFFFFFFFFu;
  for (std::size_t i = 0; i < n; ++i) c = kCrcTable[(c ^ data[i]) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

std::uint32_t adler32(const std::uint8_t* data, std::size_t n, std::uint32_t adler) {
  constexpr std::uint32_t kMod = 65521;
  std::uint32_t a = adler & 0xFFFF, b = adler >> 16;
  while (n > 0) {
    // 5552 bytes is the most that can be summed before b may overflow.
    const std::size_t k = std::min<std::size_t>(n, 5552);
    for (std::size_t i = 0; i < k; ++i) {
      a += data[i];
      b += a;
    }
    a %= kMod;
    b %= kMod;
    data += k;
    n -= k;
  }
  return (b << 16) | a;
}

std::vector<std::uint8_t> encodePng(const Raster& r) {
  const auto w = static_cast<std::size_t>(r.width()), h = static_cast<std::size_t>(r.height());
  std::vector<std::uint8_t> out{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

  std::vector<std::uint8_t> ihdr;
  put32(ihdr, static_cast<std::uint32_t>(w));
  put32(ihdr, static_cast<std::uint32_t>(h));
  ihdr.insert(ihdr.end(), {8, 3, 0, 0, 0});  // depth 8, palette, deflate, filter 0, no interlace
  chunk(out, "IHDR", ihdr);

  std::vector<std::uint8_t> plte;
  for (const Rgb& c : palette()) plte.insert(plte.end(), {c.r, c.g, c.b});
  chunk(out, "PLTE", plte);

  // Each row: filter type 0, then its indices (held to the palette).
  std::vector<std::uint8_t> raw;
  raw.reserve(h * (w + 1));
  const auto& px = r.pixels();
  for (std::size_t y = 0; y < h; ++y) {
    raw.push_back(0);
    for (std::size_t x = 0; x < w; ++x)
      raw.push_back(std::min<std::uint8_t>(px[y * w + x], kColours - 1));
  }
  chunk(out, "IDAT", zlibDeflate(raw));
  chunk(out, "IEND", {});
  return out;
}

bool writePng(const Raster& r, const std::string& path, std::string* why) {
  const auto fail = [&](int err) {
    if (why != nullptr) *why = std::strerror(err);
    return false;
  };
  const std::vector<std::uint8_t> png = encodePng(r);
  // Written beside the target first, so a failed write never leaves a
  // broken picture under the real name.
  const std::string tmp = path + ".part";
  std::FILE* f = std::fopen(tmp.c_str(), "wb");
  if (f == nullptr) return fail(errno);
  const bool written = std::fwrite(png.data(), 1, png.size(), f) == png.size();
  int err = errno;
  const bool closed = std::fclose(f) == 0;
  if (!closed && written) err = errno;
  if (!written || !closed) {
    std::remove(tmp.c_str());
    return fail(err);
  }
  if (std::rename(tmp.c_str(), path.c_str()) != 0) {
    err = errno;
    std::remove(tmp.c_str());
    return fail(err);
  }
  return true;
}

}  // namespace korb::plot
