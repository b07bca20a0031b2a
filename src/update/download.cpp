/*
 * Carries one installer from announcement to start, with the caller's UpdateSlot as the state the
 * three steps share. Begin points the slot at an emptied file, chunk appends decoded bytes and
 * counts them, and install compares file and counts, verifies the signature and starts a separate
 * copy. Chunk and install find the file through the slot's path, so a begin must have succeeded
 * first. The directory is opened and checked anew in each step, and expected failures return as
 * text.
 */
#include "src/update/download.hpp"

#include <sys/stat.h>

#include <cmath>

#include "src/update/download_dir.hpp"
#include "src/update/installer_name.hpp"
#include "src/update/installer_signature.hpp"

namespace lumor::update {

std::int32_t update_percent(std::uint64_t received, std::uint64_t total) {
    if (total == 0) return -1;
    // Rounding can reach 100 before the last byte: 199 of 200 is 99.5 and gives 100, so
    // completeness must be judged by the byte counts.
    const double percent = std::round(static_cast<double>(received) / static_cast<double>(total) * 100.0);
    // Compared as a double before the cast, so a count far beyond the total cannot overflow the
    // integer; 300 of 200 gives 150 and answers 100.
    return percent >= 100.0 ? 100 : static_cast<std::int32_t>(percent);
}

UpdateProgress make_update_progress(std::uint64_t received, std::uint64_t total) {
    return {received, total, update_percent(received, total)};
}

nlohmann::ordered_json to_json(const UpdateProgress& progress) {
    nlohmann::ordered_json j = nlohmann::ordered_json::object();
    j["received"] = progress.received;
    j["total"] = progress.total;
    j["percent"] = progress.percent;
    return j;
}

namespace {

std::string text(const char* t) { return std::string(t); }

// What install needs from the slot, copied under the lock so that reading, verifying and starting
// run without holding it.
struct SlotCopy {
    std::filesystem::path path;
    std::uint64_t total = 0;
    std::uint64_t received = 0;
    std::optional<std::vector<std::uint8_t>> signature;
};

}  // namespace

Expected<std::filesystem::path, std::string> update_begin(UpdateSlot& slot, std::string_view filename,
                                                          std::uint64_t total,
                                                          std::optional<std::vector<std::uint8_t>> signature) {
    const std::string name = clean_installer_name(filename);
    if (name.empty() || name.size() > INSTALLER_NAME_MAX) return unexpected(text(BAD_INSTALLER_NAME));
    if (!installer_kind(name)) return unexpected(text(UNSUPPORTED_INSTALLER_KIND));

    auto dir = open_download_dir();
    if (!dir) return unexpected(dir.error());
    if (auto made = create_or_empty_file(dir->fd.get(), name); !made) return unexpected(made.error());

    auto path = dir->path / name;
    // A failure above returns with the slot untouched. The four fields change under one lock, so a
    // chunk sees either the earlier download or this one, not a mixture.
    auto set = slot.with_lock([&](UpdateSlot::Fields& f) {
        f.path = path;
        f.total = total;
        f.received = 0;
        f.signature = std::move(signature);
        return true;
    });
    if (!set) return unexpected(set.error());
    return path;
}

Expected<UpdateProgress, std::string> update_chunk(UpdateSlot& slot, std::string_view data) {
    // Decoded before the lock is taken; bad input changes neither the file nor the count.
    const auto bytes = decode_base64(data);
    if (!bytes) return unexpected(text(BAD_BASE64));

    // Append and count share one locked section, so concurrent chunks cannot interleave. The
    // result is nested: the outer error is a broken lock, the inner one a failed chunk.
    auto appended = slot.with_lock([&](UpdateSlot::Fields& f) -> Expected<UpdateProgress, std::string> {
        if (!f.path) return unexpected(text(NO_DOWNLOAD_IN_PROGRESS));
        auto dir = open_private_dir(f.path->parent_path(), false);
        if (!dir) return unexpected(dir.error());
        if (auto w = append_to_file(dir->get(), f.path->filename().string(), *bytes); !w)
            return unexpected(w.error());
        // Counted only after the append succeeded. If a write fails part-way, the file is longer
        // than the count and install's size test refuses it.
        f.received += bytes->size();
        return make_update_progress(f.received, f.total);
    });
    if (!appended) return unexpected(appended.error());
    return std::move(appended.value());
}

Expected<std::filesystem::path, std::string> update_install(UpdateSlot& slot, std::string_view public_key_base64,
                                                            const InstallerStarter& start) {
    auto copied = slot.with_lock([](UpdateSlot::Fields& f) -> std::optional<SlotCopy> {
        if (!f.path) return std::nullopt;
        return SlotCopy{*f.path, f.total, f.received, f.signature};
    });
    if (!copied) return unexpected(copied.error());
    if (!*copied) return unexpected(text(NO_DOWNLOAD_IN_PROGRESS));
    const SlotCopy& s = **copied;
    const std::string name = s.path.filename().string();

    // One descriptor from here on: the size is tested, the bytes read and verified, and exactly those
    // bytes are what gets started, so a change to the file after the last chunk cannot slip through.
    auto dir = open_private_dir(s.path.parent_path(), false);
    if (!dir) {
        if (dir.error() == DOWNLOAD_DIR_NOT_PRIVATE) return unexpected(dir.error());
        return unexpected(text(INCOMPLETE_DOWNLOAD));
    }
    auto file = open_for_reading(dir->get(), name);
    if (!file) return unexpected(text(INCOMPLETE_DOWNLOAD));
    struct stat st {};
    // Zero is refused too, so a begin without chunks cannot be installed. The sign is tested
    // before the cast to unsigned.
    if (::fstat(file->get(), &st) != 0 || st.st_size <= 0 || static_cast<std::uint64_t>(st.st_size) != s.received)
        return unexpected(text(INCOMPLETE_DOWNLOAD));
    // With 500 announced and 400 received, a 400-byte file passes the test above and fails here; a
    // total of 0 skips this comparison.
    if (s.total != 0 && s.total != s.received) return unexpected(text(SIZE_MISMATCH));
    auto bytes = read_exactly(file->get(), s.received);
    if (!bytes) return unexpected(text(INCOMPLETE_DOWNLOAD));
    file->reset();

    // A missing signature is refused like a wrong one, before anything is written to the verified
    // directory.
    if (!s.signature || !installer_signature_valid(*bytes, *s.signature, public_key_base64))
        return unexpected(text(INSTALLER_FAILED_VERIFICATION));

    // The verified bytes go to a fresh file that no page command can name: begin and chunk only ever
    // touch names directly in the download directory, so the installer (and whatever program reads
    // the file after this process has ended) sees exactly what was verified.
    const auto how = installer_start((s.path.parent_path() / VERIFIED_DIR_NAME / name).string());
    auto verified_dir = open_private_dir_at(dir->get(), VERIFIED_DIR_NAME, true);
    if (!verified_dir) return unexpected(text(FAILED_TO_START_INSTALLER) + verified_dir.error());
    if (auto w = write_new_file(verified_dir->get(), name, *bytes, how.make_executable ? 0755 : 0600); !w)
        return unexpected(text(FAILED_TO_START_INSTALLER) + w.error());

    if (auto started = start(how.command); !started)
        return unexpected(text(FAILED_TO_START_INSTALLER) + started.error());
    return s.path.parent_path() / VERIFIED_DIR_NAME / name;
}

}  // namespace lumor::update
