// tvx-bench COMMAND ARGS...: runs one registered benchmark command (see bench_command.h).
#include <cstdio>
#include <cstring>

#include "bench_command.h"

namespace tvx_bench {

std::vector<BenchCommand>& Commands() {
    static std::vector<BenchCommand> commands;
    return commands;
}

// The constant true gives TVX_BENCH_COMMAND a value to initialise its static with, which is what
// makes the call run.
bool RegisterCommand(const char* name, const char* usage, CommandFn run) {
    Commands().push_back({name, usage, run});
    return true;
}

// The result points into the registry's vector, so a later RegisterCommand can invalidate it; of
// two equal names the first registered wins.
const BenchCommand* FindCommand(const std::string& name) {
    for (const BenchCommand& c : Commands()) {
        if (name == c.name) return &c;
    }
    return nullptr;
}

}  // namespace tvx_bench

static void PrintUsage(std::FILE* out) {
    std::fprintf(out, "usage: tvx-bench COMMAND ARGS...\ncommands:\n");
    for (const tvx_bench::BenchCommand& c : tvx_bench::Commands()) {
        std::fprintf(out, "  %s %s\n", c.name, c.usage);
    }
}

int main(int argc, char** argv) {
    if (argc < 2 || std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) {
        // A missing command is an error, on stderr with code 2; requested help goes to stdout with
        // code 0.
        PrintUsage(argc < 2 ? stderr : stdout);
        return argc < 2 ? 2 : 0;
    }
    const tvx_bench::BenchCommand* command = tvx_bench::FindCommand(argv[1]);
    if (!command) {
        std::fprintf(stderr, "tvx-bench: unknown command '%s'\n", argv[1]);
        PrintUsage(stderr);
        return 2;
    }
    // For "tvx-bench play a.mkv" argc 3 becomes 2 and argv[0] becomes "play".
    return command->run(argc - 1, argv + 1);
}
