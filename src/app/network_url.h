#pragma once
// Which texts the player opens over the network.
#include <string>

// True for an http or https address ("http://", "https://", the scheme in any case, something
// after it): what the player opens over the network (HLS playlists included). Every other text is
// a local path.
bool IsNetworkUrl(const std::wstring& text);
