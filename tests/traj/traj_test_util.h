// Helpers of the trajectory reader tests: files written into a scratch
// folder, frames read whole, small vector arithmetic.
#pragma once

#include <gtest/gtest.h>
#include <zlib.h>
#include <zstd.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "traj/reader.h"

namespace korb::traj::testing {

inline std::string dataFile(const std::string& name) {
  return std::string(KORB_TEST_DATA) + "/traj/" + name;
}

// A scratch folder of its own for each test.
inline std::filesystem::path scratch() {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::filesystem::path dir = std::filesystem::path(::testing::TempDir()) /
                              (std::string("traj_") + info->test_suite_name() + "_" + info->name());
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir;
}

inline std::string writeText(const std::filesystem::path& dir, const std::string& name,
                             const std::string& text) {
  const std::string path = (dir / name).string();
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

inline std::string readText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// `text` gzip-compressed into `path`.
inline std::string writeGzip(const std::string& path, const std::string& text) {
  gzFile gz = gzopen(path.c_str(), "wb6");
  EXPECT_NE(gz, nullptr);
  EXPECT_EQ(gzwrite(gz, text.data(), static_cast<unsigned>(text.size())),
            static_cast<int>(text.size()));
  gzclose(gz);
  return path;
}

// The text as two zstd frames one after the other (as a stream written in
// pieces is), which a reader must take as one text.
inline std::string writeZstd(const std::string& path, const std::string& text) {
  std::string out;
  const std::size_t half = text.size() / 2;
  for (const std::string_view piece :
       {std::string_view(text).substr(0, half), std::string_view(text).substr(half)}) {
    std::string z(ZSTD_compressBound(piece.size()), '\0');
    const std::size_t n = ZSTD_compress(z.data(), z.size(), piece.data(), piece.size(), 3);
    EXPECT_FALSE(ZSTD_isError(n));
    out += z.substr(0, n);
  }
  std::ofstream(path, std::ios::binary) << out;
  return path;
}

inline std::vector<Frame> readAll(Reader& r) {
  std::vector<Frame> frames;
  Frame f;
  while (r.next(f)) frames.push_back(f);
  return frames;
}

inline std::vector<Frame> readAll(const std::string& path, Format format = Format::Auto,
                                  const OpenOptions& opts = {}) {
  auto r = openTrajectory(path, format, opts);
  return readAll(*r);
}

using Vec = std::array<double, 3>;

inline Vec position(const Frame& f, std::size_t i) {
  return {f.xyz[3 * i], f.xyz[3 * i + 1], f.xyz[3 * i + 2]};
}
inline double dot(const Vec& a, const Vec& b) {
  return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}
inline double length(const Vec& a) {
  return std::sqrt(dot(a, a));
}
inline Vec minus(const Vec& a, const Vec& b) {
  return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}
inline double det(const std::array<Vec, 3>& m) {
  return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
         m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
         m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
}
// Fractional coordinates of r in the lattice with rows m (r = f m), by Cramer's rule.
inline Vec fractional(const std::array<Vec, 3>& m, const Vec& r) {
  const double d = det(m);
  Vec f{};
  for (int k = 0; k < 3; ++k) {
    std::array<Vec, 3> t = m;
    t[k] = r;
    f[k] = det(t) / d;
  }
  return f;
}

#define EXPECT_VEC_NEAR(a, b, tol)    \
  do {                                \
    const auto va_ = (a);             \
    const auto vb_ = (b);             \
    EXPECT_NEAR(va_[0], vb_[0], tol); \
    EXPECT_NEAR(va_[1], vb_[1], tol); \
    EXPECT_NEAR(va_[2], vb_[2], tol); \
  } while (0)

}  // namespace korb::traj::testing
