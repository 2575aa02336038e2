#pragma once
// The cover art of the playing item as a file, for desktop clients that take a picture only by
// URL (MPRIS's mpris:artUrl). Each distinct cover is written once into the program's cache folder,
// "$XDG_CACHE_HOME/tvx/covers/" (default ~/.cache/tvx/covers/; folders 0700, files 0600: what the
// user listens to is theirs), named by a hash of its bytes and the picture's kind, so the same
// album's tracks share one file and a cover that is already there costs one stat.
//
// Plain POSIX calls; no shared state, any thread.
#include <string>
#include <string_view>

// The cache folder with its trailing slash; empty when there is no home.
std::string CoverCacheFolder();
// The file name for these bytes: 16 hex digits of their FNV-1a hash and ".jpg", ".png", ".gif",
// ".webp", ".bmp" by the picture's signature (".img" for anything else).
std::string CoverFileName(std::string_view bytes);
// Writes the bytes under CoverCacheFolder() unless a file of that name is there; the file's path,
// or empty when it could not be written (or bytes is empty).
std::string StoreCoverArt(std::string_view bytes);
