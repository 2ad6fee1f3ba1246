#include "traj/frame.h"

namespace korb::traj {
namespace {

std::string message(const std::string& file, long long frame, long long line,
                    const std::string& reason) {
  std::string m = file;
  m += ": ";
  if (frame > 0) m += "frame " + std::to_string(frame);
  if (line > 0) m += (frame > 0 ? ", line " : "line ") + std::to_string(line);
  if (frame > 0 || line > 0) m += ": ";
  m += reason;
  return m;
}

}  // namespace

int Kinds::index(std::string_view name) {
  for (std::size_t k = 0; k < names.size(); ++k)
    if (names[k] == name) return static_cast<int>(k);
  if (names.size() >= kMost) return -1;
  names.emplace_back(name);
  return static_cast<int>(names.size() - 1);
}

std::string Kinds::tooMany() {
  return "more than " + std::to_string(kMost) +
         " species (types or element names), the most this program takes";
}

ReadError::ReadError(std::string file_, long long frame_, long long line_, std::string reason_)
    : std::runtime_error(message(file_, frame_, line_, reason_)),
      file(std::move(file_)),
      frame(frame_),
      line(line_),
      reason(std::move(reason_)) {}

}  // namespace korb::traj
