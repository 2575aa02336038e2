// The tvx program.
#include <cstdio>

#include "platform/sys/instance_checker.h"
#include "startup/command_line.h"
#include "startup/tvx_app.h"

int main(int argc, char** argv) {
    // --version and --help answer at once: no guard, no log, no window system.
    const CTvxCommandLine line = ParseTvxCommandLine(argc, argv);
    if (line.showHelp) {
        std::fputs(HelpText().c_str(), stdout);
        return 0;
    }
    if (line.showVersion) {
        std::fputs(VersionText().c_str(), stdout);
        return 0;
    }
    // Constructed before the application object, so destroyed after it: the guard stays held
    // until the player's teardown is over.
    CInstanceGuardHolder guard;
    CTvxApp app(argc, argv);
    return app.Run();
}
