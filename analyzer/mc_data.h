// The Monte Carlo and MicroAVS data of the analyzer.
#pragma once

#include <memory>

#include "md/mc_files.h"
#include "md/mgf.h"

namespace korb::analyzer {

// A table made (default-constructed) on its first use, then kept: most
// sessions never read the data it holds, and making it means writing
// megabytes of zeros.
template <typename T>
class OnFirstUse {
 public:
  T& operator*() const { return get(); }
  T* operator->() const { return &get(); }

 private:
  T& get() const {
    if (!p_) p_ = std::make_unique<T>();
    return *p_;
  }
  mutable std::unique_ptr<T> p_;
};

// Monte Carlo and MicroAVS data: the site tables, and the records each
// reader fills first; a read is taken over only when it succeeded, so a
// refused file leaves the data read before as it was. Each allocated once,
// when first used.
struct McData {
  OnFirstUse<md::SiteTables> sites;
  OnFirstUse<md::SiteTables> siteRead;
  OnFirstUse<md::AtomPositions> atomRead;
  OnFirstUse<md::MgfPositions> mgfRead;
};

}  // namespace korb::analyzer
