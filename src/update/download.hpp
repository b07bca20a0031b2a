// The one installer download in progress: its slot (behind one lock with a broken mark), its
// progress payload, and begin, chunk and install on the slot without the shell around them, so the
// commands stay thin and every rule can be exercised on its own.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/base/expected.hpp"
#include "platform/process/process.hpp"

namespace lumor::update {

inline constexpr const char* STATE_POISONED = "state poisoned";

class UpdateSlot {
public:
    struct Fields {
        std::optional<std::filesystem::path> path;   // the file of the last begin; absent until then
        std::uint64_t total = 0;                     // announced size, 0: not announced
        std::uint64_t received = 0;                  // bytes appended since the last begin
        std::optional<std::vector<std::uint8_t>> signature;   // the publisher's, given with begin
    };

    // Runs `fn(Fields&)` under the lock and answers its (non-void) result. When the lock is
    // marked broken, `fn` does not run and the answer is "state poisoned". An exception escaping
    // `fn` marks the lock broken for good and travels on to the caller.
    template <class F, class R = std::invoke_result_t<F, Fields&>>
    Expected<R, std::string> with_lock(F&& fn) {
        static_assert(!std::is_void_v<R>, "the locked section answers a value");
        std::lock_guard<std::mutex> guard(mutex_);
        if (broken_) return unexpected(std::string(STATE_POISONED));
        try {
            return Expected<R, std::string>(fn(fields_));
        } catch (...) {
            broken_ = true;
            throw;
        }
    }

    bool poisoned() const {
        std::lock_guard<std::mutex> guard(mutex_);
        return broken_;
    }

private:
    mutable std::mutex mutex_;
    bool broken_ = false;
    Fields fields_;
};

// The payload of the event "lumor://update-progress".
inline constexpr const char* UPDATE_PROGRESS_EVENT = "lumor://update-progress";

struct UpdateProgress {
    std::uint64_t received = 0;
    std::uint64_t total = 0;
    std::int32_t percent = -1;   // -1 when total is 0, else rounded, at most 100
};

// received / total * 100, halves away from zero, capped at 100; -1 when total is 0.
std::int32_t update_percent(std::uint64_t received, std::uint64_t total);

UpdateProgress make_update_progress(std::uint64_t received, std::uint64_t total);

// The members in the order received, total, percent.
nlohmann::ordered_json to_json(const UpdateProgress& progress);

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

}  // namespace lumor::update
