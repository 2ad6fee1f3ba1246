// The readers of the single formats, for openTrajectory() only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "traj/reader.h"

namespace korb::traj {

// Reads the frames that begin in [beginByte, endByte). With beginByte above 0, lines before the
// first frame start are passed over.
std::unique_ptr<Reader> openLammpsDump(const std::string& path, const OpenOptions& opts,
                                       std::uint64_t beginByte, std::uint64_t endByte);
std::unique_ptr<Reader> openXyz(const std::string& path, const OpenOptions& opts,
                                std::uint64_t beginByte, std::uint64_t endByte);
// Takes no byte range, unlike the two above.
std::unique_ptr<Reader> openSnapshot(const std::string& path, const OpenOptions& opts);

}  // namespace korb::traj
