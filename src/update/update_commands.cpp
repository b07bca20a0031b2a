#include "src/update/update_commands.hpp"

#include <chrono>
#include <exception>
#include <system_error>
#include <thread>

#include "platform/base/utf8.hpp"
#include "platform/process/process.hpp"
#include "platform/shell/core/arguments.hpp"
#include "src/update/installer_signature.hpp"
#include "src/update/download.hpp"
#include "src/update/update_key.hpp"

namespace lumor::update {
namespace {

constexpr const char* SIGNATURE_KEY = "signature";

// The reader's frame, for the one value test the reader itself does not make.
std::string signature_error(const shell::Invoke& call) {
    return "invalid args `" + std::string(SIGNATURE_KEY) + "` for command `" + call.command +
           "`: invalid value: expected the base64 text of a 64-byte Ed25519 signature";
}

// The optional signature: absent, or exactly 64 bytes of base64.
shell::Argument<std::optional<std::vector<std::uint8_t>>> read_signature(const shell::Invoke& call) {
    auto text = shell::optional_string(call, SIGNATURE_KEY);
    if (!text) return unexpected(text.error());
    if (!*text) return std::optional<std::vector<std::uint8_t>>();
    auto bytes = decode_base64(**text);
    if (!bytes || bytes->size() != INSTALLER_SIGNATURE_SIZE) return unexpected(signature_error(call));
    return std::optional<std::vector<std::uint8_t>>(std::move(*bytes));
}

// An exception out of a command leaves the slot broken when it escaped the locked section; the
// page then learns the slot's state instead of losing the call.
template <class Body>
void guarded(const shell::Invoke& call, UpdateSlot& slot, Body&& body) {
    try {
        body();
    } catch (const std::exception& e) {
        call.reject(slot.poisoned() ? std::string(STATE_POISONED) : std::string(e.what()));
    }
}

std::shared_ptr<UpdateSlot> slot_of(const shell::Invoke& call) { return call.app.state<UpdateSlot>(); }

// The setup hook registers the slot before any page can call; without it there is no usable state.
bool have_slot(const shell::Invoke& call, const std::shared_ptr<UpdateSlot>& slot) {
    if (slot) return true;
    call.reject(STATE_POISONED);
    return false;
}

}  // namespace

bool emit_update_progress(shell::App& app, const UpdateProgress& progress) {
    try {
        // Ordered: the members reach the page as received, total, percent.
        app.emit_ordered(UPDATE_PROGRESS_EVENT, to_json(progress));
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

void exit_after_install(shell::App app) {
    try {
        std::thread([app]() mutable {
            std::this_thread::sleep_for(std::chrono::milliseconds(EXIT_AFTER_INSTALL_DELAY_MS));
            app.exit(0);
        }).detach();
    } catch (const std::system_error&) {
        // The installer is already running and will replace us: without a timer thread, end now.
        app.exit(0);
    }
}

void lumor_update_begin(shell::Invoke call) {
    auto filename = shell::required_string(call, "filename");
    if (!filename) return call.reject(filename.error());
    auto total = shell::optional_unsigned(call, "total");
    if (!total) return call.reject(total.error());
    auto signature = read_signature(call);
    if (!signature) return call.reject(signature.error());

    const auto slot = slot_of(call);
    if (!have_slot(call, slot)) return;
    guarded(call, *slot, [&] {
        auto path = update_begin(*slot, *filename, total->value_or(0), std::move(*signature));
        if (!path) return call.reject(path.error());
        call.resolve(base::repair_utf8(path->native()));
    });
}

void lumor_update_chunk(shell::Invoke call) {
    auto data = shell::required_string(call, "data");
    if (!data) return call.reject(data.error());

    const auto slot = slot_of(call);
    if (!have_slot(call, slot)) return;
    guarded(call, *slot, [&] {
        auto progress = update_chunk(*slot, *data);
        if (!progress) return call.reject(progress.error());
        (void)emit_update_progress(call.app, *progress);
        call.resolve(progress->received);
    });
}

void lumor_update_install(shell::Invoke call) {
    const auto slot = slot_of(call);
    if (!have_slot(call, slot)) return;
    guarded(call, *slot, [&] {
        auto started = update_install(*slot, installer_public_key(), process::spawn_detached);
        if (!started) return call.reject(started.error());
        exit_after_install(call.app);
        call.resolve(base::repair_utf8(started->native()));
    });
}

}  // namespace lumor::update
