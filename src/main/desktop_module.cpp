// The desktop's entry, called by the program entry once no command-line mode applies.
#include "src/main/startup.hpp"

extern "C" __attribute__((visibility("default"))) int lumor_desktop_main(int argc, char** argv) {
    lumor::app::shell_main(argc, argv);
}
