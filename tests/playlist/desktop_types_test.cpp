// The media types the desktop file (and MPRIS) announce must cover what the open dialog offers:
// for every extension of its media and playlist filters, the type the shared MIME database gives
// that extension (or one of its aliases or parents) is in resources/desktop/mime-types.txt. So a
// file the player opens is offered to it by the file manager, and a type added to one list and not
// the other fails here.
#include <gtest/gtest.h>

#include <QMimeDatabase>
#include <QMimeType>
#include <algorithm>
#include <fstream>
#include <map>
#include <set>
#include <string>

#include "app/misc_func.h"
#include "playlist/playlist_file.h"

namespace {

std::set<std::string> DesktopTypes() {
    std::set<std::string> types;
    std::ifstream in(TVX_MIME_TYPES_FILE);
    for (std::string line; std::getline(in, line);)
        if (!line.empty() && line[0] != '#') types.insert(line);
    return types;
}

// Extensions of a filter string: "*.ext;" between the bars.
std::vector<std::string> Extensions(const std::wstring& filters) {
    std::vector<std::string> out;
    const std::string text = ToThreadAnsi(filters);
    std::size_t pos = 0;
    while ((pos = text.find("*.", pos)) != std::string::npos) {
        const std::size_t end = text.find(';', pos);
        out.push_back(text.substr(pos + 2, end - pos - 2));
        pos = end;
    }
    return out;
}

}  // namespace

TEST(DesktopTypesTest, EveryExtensionTheOpenDialogOffersHasItsTypeInTheDesktopFile) {
    const std::set<std::string> desktop = DesktopTypes();
    ASSERT_FALSE(desktop.empty());
    // Where the database's first guess is another program's file: the type the player means.
    const std::map<std::string, std::string> meant = {{"mpl", "application/x-tavix-playlist"}, {"ts", "video/mp2t"}};
    QMimeDatabase db;
    const std::vector<std::string> extensions =
        Extensions(playlist_filters::MediaFilters() + playlist_filters::PlaylistFilters());
    ASSERT_GT(extensions.size(), 40u);
    for (const std::string& ext : extensions) {
        QStringList names;
        if (auto m = meant.find(ext); m != meant.end()) {
            names << QString::fromStdString(m->second);
        } else {
            const QMimeType type =
                db.mimeTypeForFile(QString::fromStdString("x." + ext), QMimeDatabase::MatchExtension);
            // An extension the database knows no type for cannot be routed by type at all.
            if (type.isDefault()) continue;
            names << type.name() << type.aliases() << type.parentMimeTypes();
            names.removeAll(QStringLiteral("text/plain"));
            names.removeAll(QStringLiteral("application/octet-stream"));
        }
        bool covered = false;
        for (const QString& name : names) covered = covered || desktop.count(name.toStdString()) != 0;
        EXPECT_TRUE(covered) << "." << ext << " is " << names.join(QStringLiteral(", ")).toStdString()
                             << ", not in the desktop file";
    }
    // What users of other players open most, named here so a shortened list fails too.
    for (const char* ext : {"webm", "opus", "m4a", "flac", "ogg", "mkv", "ts", "m3u8", "m3u", "pls", "mp4", "mp3"})
        EXPECT_TRUE(std::find(extensions.begin(), extensions.end(), ext) != extensions.end()) << ext;
}
