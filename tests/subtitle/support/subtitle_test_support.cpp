#include "support/subtitle_test_support.h"

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "subtitle/subtitle_blend.h"

std::int64_t g_test_ticks = 1000;
std::int64_t TestTicks() { return g_test_ticks; }

std::vector<std::uint8_t> MakeYv12(int width, int height, std::uint8_t y, std::uint8_t c) {
    const std::size_t luma = static_cast<std::size_t>(width) * height;
    std::vector<std::uint8_t> picture(luma + luma / 2, c);
    std::fill(picture.begin(), picture.begin() + static_cast<std::ptrdiff_t>(luma), y);
    return picture;
}

std::vector<std::uint8_t> MakeRgb24(int width, int height, std::uint8_t value) {
    return std::vector<std::uint8_t>(static_cast<std::size_t>(Rgb24Stride(width)) * height, value);
}

std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteBytes(const std::string& path, const std::string& bytes) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string FreshFolder(const std::string& name) {
    std::string folder = std::string(TVX_TEST_HOME) + "/" + name + "/";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    return folder;
}

std::string TempDir() {
    const char* tmp = std::getenv("TMPDIR");
    std::string dir = (tmp && *tmp) ? tmp : "/tmp/";
    if (dir.back() != '/') dir += '/';
    return dir;
}

bool ChangedLuma(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b, int width, int height,
                 Box& box) {
    box = {INT_MAX, INT_MAX, INT_MIN, INT_MIN};
    bool any = false;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const std::size_t at = static_cast<std::size_t>(y) * width + x;
            if (a[at] == b[at]) continue;
            any = true;
            box.left = std::min(box.left, x);
            box.top = std::min(box.top, y);
            box.right = std::max(box.right, x + 1);
            box.bottom = std::max(box.bottom, y + 1);
        }
    }
    return any;
}
