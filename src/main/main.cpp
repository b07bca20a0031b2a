/*
 * Passes the process's arguments straight to shell_main, which never returns.
 */
#include "src/main/startup.hpp"

int main(int argc, char** argv) {
    lumor::app::shell_main(argc, argv);
}
