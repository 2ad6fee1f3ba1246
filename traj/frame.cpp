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

ReadError::ReadError(std::string file_, long long frame_, long long line_, std::string reason_)
    : std::runtime_error(message(file_, frame_, line_, reason_)),
      file(std::move(file_)),
      frame(frame_),
      line(line_),
      reason(std::move(reason_)) {}

}  // namespace korb::traj
