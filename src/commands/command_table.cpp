#include "src/commands/command_table.hpp"

#include "platform/runtime/runtime.hpp"

namespace lumor::commands {

bool dispatch_command(shell::Invoke&& call) {
    for (const Command& command : COMMANDS) {
        if (command.name != call.command) continue;
        if (command.body == DECLARED_ONLY) return false;
        if (command.runs == Runs::Task) {
            lumor::runtime::spawn([body = command.body, call = std::move(call)]() mutable { body(std::move(call)); });
            return true;
        }
        try {
            command.body(std::move(call));
        } catch (...) {
            // The call went down with the body; its dropped answer channel answers the page.
        }
        return true;
    }
    return false;
}

}  // namespace lumor::commands
