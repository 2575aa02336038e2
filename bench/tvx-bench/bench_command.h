#pragma once
// Command registry of tvx-bench. Each command lives in its own .cpp file and registers itself at
// static-initialisation time:
//
//   static int RunPipeline(int argc, char** argv);   // argv[0] is the command name
//   TVX_BENCH_COMMAND("pipeline", "FILE [--seconds N]", RunPipeline)
//
// main() looks the command up by name and runs it on the main thread. Commands print one figure a
// line ("name: value") on standard output and a one-line error on standard error; the exit code is
// the command's result (0 success).
#include <string>
#include <vector>

namespace tvx_bench {

using CommandFn = int (*)(int argc, char** argv);

struct BenchCommand {
    const char* name;
    const char* usage;
    CommandFn run;
};

// The registry is a function-local static so registration order across files does not matter.
std::vector<BenchCommand>& Commands();
bool RegisterCommand(const char* name, const char* usage, CommandFn run);
const BenchCommand* FindCommand(const std::string& name);

}  // namespace tvx_bench

#define TVX_BENCH_CONCAT_INNER(a, b) a##b
#define TVX_BENCH_CONCAT(a, b) TVX_BENCH_CONCAT_INNER(a, b)
#define TVX_BENCH_COMMAND(name, usage, fn) \
    static const bool TVX_BENCH_CONCAT(tvx_bench_registered_, __LINE__) = ::tvx_bench::RegisterCommand(name, usage, fn);
