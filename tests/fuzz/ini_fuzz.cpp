// libFuzzer target for the INI reader: any bytes must parse without a fault, and what the writer
// makes of the result must read back to the very same bytes (nothing readable is lost or changed
// by a save). Merging a file over itself must change nothing either.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "app/ini_document.h"

namespace {

void Check(bool condition) {
    if (!condition) std::abort();
}

void CheckOrdered(const CIniDocument& doc) {
    const auto& sections = doc.Sections();
    for (std::size_t i = 0; i < sections.size(); ++i) {
        if (i > 0) Check(CompareNoCase(sections[i - 1]->Name(), sections[i]->Name()) < 0);
        Check(doc.FindSection(sections[i]->Name()) == sections[i].get());
        const auto& keys = sections[i]->Keys();
        for (std::size_t k = 1; k < keys.size(); ++k) Check(CompareNoCase(keys[k - 1]->Name(), keys[k]->Name()) < 0);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);

    CIniDocument first;
    first.ReadBytes(bytes);
    CheckOrdered(first);
    const std::string saved = first.Serialize();
    Check(saved.empty() == first.Sections().empty());

    CIniDocument second;
    second.ReadBytes(saved);
    CheckOrdered(second);
    Check(second.Serialize() == saved);

    first.ReadBytes(bytes, /*merge=*/true);
    Check(first.Serialize() == saved);
    return 0;
}
