/*
 * Starts the watchdog's thread in the constructor's initialiser list, after the stop flag it
 * polls, which is declared first and so already set.
 */
#include "bench_app.h"

#include "app/logger.h"

namespace tvx_bench {

CBenchApplication::CBenchApplication(QSize parentSize) : app_(argc_, argv_) {
    CLogger::Instance().EnableOutput(false);
    parent_.resize(parentSize);
}

CWatchdogThread::CWatchdogThread(Body body) : thread_([this, body = std::move(body)] { body(finished_); }) {}

CWatchdogThread::~CWatchdogThread() {
    finished_ = true;
    thread_.join();
}

}  // namespace tvx_bench
