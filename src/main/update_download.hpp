// The installer hand-over on the slot: begin, chunk and install without the shell around them, so the
// commands stay thin and every rule can be exercised on its own.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/expected.hpp"
#include "platform/process/process.hpp"
#include "src/main/update_progress.hpp"
#include "src/main/update_slot.hpp"

namespace lumor::app {

inline constexpr const char* BAD_INSTALLER_NAME = "bad installer name";
inline constexpr const char* UNSUPPORTED_INSTALLER_KIND = "unsupported installer kind";
inline constexpr const char* BAD_BASE64 = "bad base64";
inline constexpr const char* NO_DOWNLOAD_IN_PROGRESS = "no download in progress";
inline constexpr const char* INCOMPLETE_DOWNLOAD = "incomplete download";
inline constexpr const char* SIZE_MISMATCH = "size mismatch";
inline constexpr const char* FAILED_TO_START_INSTALLER = "Failed to start installer: ";
// Inside the download directory: where install puts the verified bytes it starts. No cleaned
// installer name can be this, and begin never writes below the download directory.
inline constexpr const char* VERIFIED_DIR_NAME = "verified";

// Prepares an empty download file in the download directory and resets the slot to it.
Expected<std::filesystem::path, std::string> update_begin(UpdateSlot& slot, std::string_view filename,
                                                          std::uint64_t total,
                                                          std::optional<std::vector<std::uint8_t>> signature);

// Decodes `data` and appends it to the download file; the progress after this chunk.
Expected<UpdateProgress, std::string> update_chunk(UpdateSlot& slot, std::string_view data);

using InstallerStarter = std::function<Expected<void>(const process::Command&)>;

// Checks the download, verifies it against `public_key_base64` and starts the verified bytes with
// `start`; the path of the file that was started or handed over.
Expected<std::filesystem::path, std::string> update_install(UpdateSlot& slot, std::string_view public_key_base64,
                                                            const InstallerStarter& start);

}  // namespace lumor::app
