#pragma once
// A scratch copy of the device's registry for a drive: whatever the drive stores (merged
// settings, the last map, the catalogue) goes into the copy, and the device is left alone.

#include <string>

namespace ks {

class ScratchRegistry {
  public:
    ScratchRegistry() = default;
    ~ScratchRegistry();
    ScratchRegistry(const ScratchRegistry&) = delete;
    ScratchRegistry& operator=(const ScratchRegistry&) = delete;

    // Copies the registry in use (its database and write-ahead log, when they exist) into a
    // private temporary folder and makes the copy the registry in use. False with a reason.
    bool Begin(std::string& error);

  private:
    std::string folder_;
};

}  // namespace ks
