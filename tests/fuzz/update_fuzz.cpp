// libFuzzer target for what the update server's answer goes through: the body's decoding by its
// charset, the installer name check and the version decision. Any bytes must pass without a
// fault, and these must hold:
//   - an accepted name is one plain name: no separator, no "..", no control character, no
//     leading dot, so the Installer folder plus the name stays inside the folder;
//   - a name never carries a version newer than itself (a version is not newer than itself);
//   - the decision is a strict order: never newer both ways;
//   - an accepted name carries no Unicode format character (bidi overrides and the like);
//   - the bytes read as an address (a redirect's Location) pass the transfer rule only when they
//     are an https address or an http one.
// Input: answer bytes, then optionally a 0 byte and the current version text.
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "app/misc_func.h"
#include "platform/net/http_transfer.h"
#include "platform/net/win_http_client.h"
#include "update/version_check.h"

namespace {

void Check(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const std::size_t zero = bytes.find('\0');
    const std::string answer = bytes.substr(0, zero);
    const std::wstring current = zero == std::string::npos ? L"2.8.5" : FromAnsi(bytes.substr(zero + 1));

    for (const wchar_t* charset : {L"utf-8", L""}) {
        const std::wstring name = WinHttpClient::DecodeBody(answer, charset);
        if (IsAcceptedInstallerName(name)) {
            Check(!name.empty() && name[0] != L'.');
            Check(name.find(L"..") == std::wstring::npos);
            for (wchar_t c : name) {
                Check(c != L'/' && c != L'\\' && c != L':' && c >= 0x20 && c != 0x7F);
                Check(!IsFormatCharacter(c));
            }
        }
        const bool newer = IsNewer(name, current);
        // The name's own version is not newer than the name.
        const std::size_t underscore = name.rfind(L'_');
        const std::size_t start = underscore == std::wstring::npos ? 0 : underscore + 1;
        const std::size_t dot = name.rfind(L'.');
        if (dot != std::wstring::npos && dot >= start) {
            const std::wstring own = name.substr(start, dot - start);
            Check(!IsNewer(name, own) || IsBetaVersion(own));
            // Strict order between the name's version and the current one (beta texts aside,
            // whose suffix is dropped on one side only).
            if (newer && !IsBetaVersion(current) && !IsBetaVersion(own) && current.find(L'_') == std::wstring::npos)
                Check(!IsNewer(L"x_" + current + L".run", own));
        }
    }
    (void)WinHttpClient::CharsetOf(answer);
    if (tvx::net::IsAllowedTransferUrl(answer)) {
        std::string scheme = answer.substr(0, answer.find(':'));
        for (char& c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        Check(scheme == "https" || scheme == "http");
    }
    return 0;
}
