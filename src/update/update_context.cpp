/*
 * Gathers what an update run needs to know before it starts. Text settings come from the
 * environment first and the build second, and the folders come from CAppFolder.
 */
#include <cstdlib>

#include "app/app_folder.h"
#include "app/misc_func.h"
#include "update/update_thread.h"

// Build settings (see src/update/CMakeLists.txt).
#ifndef TVX_UPDATE_SERVER_DEFAULT
#define TVX_UPDATE_SERVER_DEFAULT ""
#endif
#ifndef TVX_UPDATE_PUBLIC_KEY_DEFAULT
#define TVX_UPDATE_PUBLIC_KEY_DEFAULT ""
#endif
#ifndef TVX_UPDATE_MAX_DOWNLOAD_BYTES
#define TVX_UPDATE_MAX_DOWNLOAD_BYTES 1073741824LL
#endif

namespace {

// The environment's value when the variable is set (even empty), else the build's.
std::wstring Setting(const char* variable, const char* built) {
    const char* value = std::getenv(variable);
    return FromAnsi(value ? value : built);
}

}  // namespace

CUpdateContext CUpdateContext::FromDeployment() {
    CUpdateContext context;
    // RetrieveLatest and UpdateThread append paths that begin with "/", so the base must not end
    // in one: a value ending in "//" loses both, and one made only of slashes becomes empty.
    context.server = Setting("TVX_UPDATE_SERVER", TVX_UPDATE_SERVER_DEFAULT);
    while (!context.server.empty() && context.server.back() == L'/') context.server.pop_back();
    context.publicKeyFile = Setting("TVX_UPDATE_PUBLIC_KEY", TVX_UPDATE_PUBLIC_KEY_DEFAULT);
    context.maxDownloadBytes = TVX_UPDATE_MAX_DOWNLOAD_BYTES;
    CAppFolder folders;
    context.programFolder = folders.ProgramFolder();
    context.installerFolder = folders.Installer();
    return context;
}
