// Helper of interrupted_save_test: saves the settings file or the default playlist over and over,
// alternating between two contents, until it is killed.
//   tvx_interrupted_save_helper settings|playlist
// The profile comes from XDG_DATA_HOME. After saving each content once it copies the bytes of the
// file to "<file>.expect-a" and "<file>.expect-b" and prints "ready" on standard output; from then
// on it only saves.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/app_folder.h"
#include "app/app_ini.h"
#include "app/file_path.h"
#include "app/logger.h"
#include "playlist/playlist_file.h"

namespace {

std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void Spill(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    const bool settings = std::strcmp(argv[1], "settings") == 0;
    CLogger::Instance().EnableOutput(false);

    // Two contents of clearly different sizes, so a file cut short or mixed cannot pass for either.
    std::vector<std::wstring> rowsA, rowsB;
    for (int i = 0; i < 6000; ++i) rowsA.push_back(L"/music/album " + std::to_wstring(i) + L"/track.flac");
    for (int i = 0; i < 2500; ++i) rowsB.push_back(L"/video/other " + std::to_wstring(i) + L".mkv");
    const std::wstring fontA(150000, L'a');
    const std::wstring fontB(60000, L'b');

    CAppIni& ini = GetAppIni();
    std::wstring file;
    if (settings) {
        ini.Reload();
        file = CAppIni::SettingsFilePath();
    } else {
        CAppFolder().Playlists();  // creates the folder
        file = CAppFolder().DefaultPlaylistFile();
    }
    const std::string fs = ToFsPath(file);
    auto save = [&](bool a) {
        if (settings) {
            ini.SetString(L"subtitle::font_name", a ? fontA : fontB);
            return ini.Save();
        }
        return WritePlaylistFile(file, a ? rowsA : rowsB);
    };
    if (!save(true)) return 3;
    Spill(fs + ".expect-a", Slurp(fs));
    if (!save(false)) return 3;
    Spill(fs + ".expect-b", Slurp(fs));
    std::printf("ready\n");
    std::fflush(stdout);
    for (bool a = true;; a = !a) save(a);
}
