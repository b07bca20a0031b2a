/*
 * Answers the page's sign-in commands and holds the blocking jobs behind them. A storing command
 * checks its call, then a job on the blocking pool takes the device lock, talks to the platform,
 * writes the secret store, logs one line and returns a flag or an error that settles the call. The
 * forget commands share one path and differ in who handles the new sign-out marker: the signed-out
 * checks, or the command itself. That choice rests on last_signed_out_seen, which the watcher
 * thread and the focus check read too.
 */
#include "src/signin/signin_commands.hpp"

#include <atomic>
#include <memory>
#include <optional>
#include <utility>

#include <nlohmann/json.hpp>

#include "platform/base/white_space.hpp"
#include "platform/runtime/runtime.hpp"
#include "platform/shell/core/arguments.hpp"
#include "shared-signin/src/device_lock.hpp"
#include "shared-signin/src/net/signin_calls.hpp"
#include "shared-signin/src/net/signin_client.hpp"
#include "shared-signin/src/secret_store.hpp"
#include "shared-signin/src/signed_out_marker.hpp"
#include "shared-signin/src/signin_dir.hpp"
#include "src/signin/browsing_reset.hpp"
#include "src/signin/signed_out_watcher.hpp"
#include "src/window/own_page.hpp"

namespace lumor::signin {

using window::is_own_page;
using window::START_ADDRESS;

namespace {

using JobAnswer = Expected<bool, SigninError>;

// Built afresh by each job on the thread that runs it, so jobs share no context object.
signin::SigninContext context_for(const std::filesystem::path& signin_dir) {
    return signin::SigninContext{signin::secret_store_ids(), signin_dir, signin::LOCK_WAIT, signin::signin_http_client()};
}

// Under the device lock: the client session of `ticket`, stored as the shared record. The lock
// is released before the caller logs.
JobAnswer store_client_session(signin::SigninContext& context, const std::optional<std::string>& access,
                               const std::string& ticket_in) {
    auto lock = signin::acquire_device_lock(context.signin_dir, context.lock_wait);
    if (!lock) return unexpected(SigninError::busy());
    // The steps run in a lambda so that each early return still reaches the one release below it.
    auto answer = [&]() -> JobAnswer {
        std::string ticket = ticket_in;
        // With an access token a ticket is requested first and ticket_in is unused; without one,
        // ticket_in is spent directly.
        if (access) {
            auto minted = signin::request_ticket(context.http, *access);
            if (!minted) return unexpected(SigninError::from_reply(minted.error()));
            ticket = std::move(*minted);
        }
        auto session = signin::create_client_session(context.http, ticket);
        if (!session) return unexpected(SigninError::from_reply(session.error()));
        // The session's access token is not kept.
        auto record = signin::new_shared_record(session->user_id, session->refresh_token);
        // Received tokens that do not form a valid record are reported as no-vault, like a failed
        // write; nothing has been stored at this point.
        if (!record) return unexpected(SigninError::no_vault());
        if (!signin::secret_store_put(context.secret_ids, signin::shared_record_json(*record))) {
            return unexpected(SigninError::no_vault());
        }
        return true;
    }();
    lock->release();
    return answer;
}

// Logs the outcome and hands the same answer back, so a worker can log and return in one
// expression.
JobAnswer logged(JobAnswer answer, SigninLine success, SigninCodeLine failure) {
    if (answer) {
        signin_log(success);
    } else {
        signin_log(failure, answer.error().code());
    }
    return answer;
}

// Starts `job` on the blocking pool and answers the call from its result, without holding a
// worker thread while it runs.
void answer_from_job(shell::Invoke call, std::function<JobAnswer()> job) {
    // Two layers are unpacked: an empty optional means the job ended without an answer, and the
    // Expected inside holds the flag or the job's own error.
    runtime::spawn_blocking<JobAnswer>(std::move(job), [call = std::move(call)](std::optional<JobAnswer> answer) {
        if (!answer) return call.reject(std::string(code_word(SigninCode::Worker)));
        if (!*answer) return call.reject(std::string(answer->error().word()));
        call.resolve(**answer);
    });
}

// mint and share: argument first, then the own-page test, then the switch.
void run_store_command(shell::Invoke call, const char* key, bool mint) {
    auto text = shell::required_string(call, key);
    if (!text) return call.reject(text.error());
    if (!is_own_page(call)) return call.reject(std::string(code_word(SigninCode::No)));
    // Switched off, the call resolves with false rather than being rejected, and no job is
    // started.
    if (!shared_signin_enabled()) return call.resolve(false);
    auto dir = signin::signin_dir();
    answer_from_job(std::move(call), [dir = std::move(dir), text = std::move(*text), mint]() {
        return mint ? mint_worker(dir, text) : adopt_worker(dir, text);
    });
}

}  // namespace

JobAnswer mint_worker(const std::filesystem::path& signin_dir, const std::string& access) {
    auto context = context_for(signin_dir);
    // A blank token is turned away before the lock is asked for or any request is made, but the
    // failure is still logged.
    if (base::is_blank(access)) return logged(unexpected(SigninError::bad_token()), SigninLine::MintWritten, SigninCodeLine::Mint);
    // The token goes to the ticket call exactly as the page sent it, white space included.
    return logged(store_client_session(context, access, {}), SigninLine::MintWritten, SigninCodeLine::Mint);
}

JobAnswer adopt_worker(const std::filesystem::path& signin_dir, const std::string& ticket) {
    auto context = context_for(signin_dir);
    if (base::is_blank(ticket)) {
        return logged(unexpected(SigninError::bad_ticket()), SigninLine::AdoptWritten, SigninCodeLine::Adopt);
    }
    return logged(store_client_session(context, std::nullopt, ticket), SigninLine::AdoptWritten, SigninCodeLine::Adopt);
}

JobAnswer forget_worker(const std::filesystem::path& signin_dir, const MarkerWritten& written) {
    auto context = context_for(signin_dir);
    // The device lock is already released when this returns, so the logging below does not hold up
    // other applications.
    auto removed = shared_sign_out(context, written);
    if (!removed) {
        signin_log(SigninCodeLine::Forget, removed.error().code());
    } else {
        signin_log(*removed ? SigninLine::ForgetRemoved : SigninLine::ForgetNoRecord);
    }
    return removed;
}

void run_blocking_signin(OwnMarker own, std::function<void(Expected<bool, SigninCode>, bool taken)> done) {
    // In this case done runs at once on the caller's thread, not on the pool.
    if (!shared_signin_enabled()) return done(false, false);
    auto dir = signin::signin_dir();
    // Shared ownership, because the job and the completion both use the flag after this function
    // has returned.
    auto taken = std::make_shared<std::atomic<bool>>(false);
    auto job = [dir = std::move(dir), own, taken]() {
        // last_signed_out_seen stays as it is, so the next watcher or focus check finds the marker
        // newer and clears the window.
        if (own == OwnMarker::ActOn) return forget_worker(dir);
        // Taken as seen before the lock is released, so that no check of this app's watcher in
        // between acts on this app's own sign-out.
        return forget_worker(dir, [taken](std::int64_t marker) {
            // For example, with 100 last seen and 250 just written, this stores 250; a later check
            // compares 250 > 250 and does nothing.
            last_signed_out_seen.exchange(marker);
            taken->store(true);
        });
    };
    runtime::spawn_blocking<JobAnswer>(std::move(job), [done = std::move(done), taken](std::optional<JobAnswer> answer) {
        if (!answer) return done(unexpected(SigninCode::Worker), false);
        // Reporting false is exact here: shared_sign_out returns its errors before it writes a
        // marker, so the job's callback has not run.
        if (!*answer) return done(unexpected(answer->error().code()), false);
        done(**answer, taken->load());
    });
}

void lumor_signin_state(shell::Invoke call) {
    if (!is_own_page(call)) return call.reject(std::string(code_word(SigninCode::No)));
    bool signed_in = false;
    if (shared_signin_enabled()) {
        // Read directly on the calling thread, without the device lock. A store failure is
        // answered as not signed in.
        const auto context = signin::make_signin_context();
        const auto loaded = load_shared_record(context);
        signed_in = loaded && loaded->has_value();
    }
    call.resolve(nlohmann::json{{"signed_in", signed_in}});
}

void lumor_signin_mint(shell::Invoke call) { run_store_command(std::move(call), "access", true); }

void lumor_signin_share(shell::Invoke call) { run_store_command(std::move(call), "ticket", false); }

void lumor_signin_forget(shell::Invoke call) {
    // The second argument is ignored, since with ActOn the job passes no callback and it stays
    // false.
    run_blocking_signin(OwnMarker::ActOn, [call = std::move(call)](Expected<bool, SigninCode> answer, bool) {
        if (!answer) return call.reject(std::string(code_word(answer.error())));
        call.resolve(*answer);
    });
}

void lumor_signin_forget_here(shell::Invoke call) {
    if (!is_own_page(call)) return call.reject(std::string(code_word(SigninCode::No)));
    run_blocking_signin(OwnMarker::TakeAsSeen, [call = std::move(call)](Expected<bool, SigninCode> answer, bool taken) {
        // A failed forget leaves the window with its cookies and page.
        if (!answer) return call.reject(std::string(code_word(answer.error())));
        // With shared sign-in off, or a marker that could not be written, nothing was taken yet.
        if (!taken) last_signed_out_seen.exchange(signin::read_signed_out_at(signin::signin_dir()));
        // Reached also when the answer is false, so the window is cleared even if there was no
        // shared record or shared sign-in is off.
        signin_log(SigninLine::ForgetHereClears);
        (void)clear_browsing_data_and_load(call.window, START_ADDRESS);
        // Answers without waiting for the clearing, which goes on in the engine and loads the
        // start address afterwards.
        call.resolve(*answer);
    });
}

}  // namespace lumor::signin
