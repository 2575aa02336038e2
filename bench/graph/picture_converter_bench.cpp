// The renderer's conversion of one decoded picture to the window's size, by colour: BT.601 limited
// (what every picture got before the colour travelled with it), BT.709 limited and full, BT.2020.
// The same picture each time; CPU time per picture. Arguments: source height (1080 or 2160), then
// the colour case (0 BT.601, 1 BT.709, 2 BT.709 full range, 3 BT.2020).
#include <benchmark/benchmark.h>

#include <QImage>
#include <cstdint>
#include <vector>

#include "platform/graph/picture_converter.h"

namespace {

const VideoColor kColours[] = {{VideoMatrix::BT601, false},
                               {VideoMatrix::BT709, false},
                               {VideoMatrix::BT709, true},
                               {VideoMatrix::BT2020, false}};

void BM_ConvertToWindow(benchmark::State& state) {
    const int height = static_cast<int>(state.range(0));
    const int width = height * 16 / 9;
    std::vector<std::uint8_t> y(static_cast<std::size_t>(width) * height), u(y.size() / 4), v(y.size() / 4);
    for (std::size_t i = 0; i < y.size(); ++i) y[i] = static_cast<std::uint8_t>(16 + i % 219);
    for (std::size_t i = 0; i < u.size(); ++i) {
        u[i] = static_cast<std::uint8_t>(64 + i % 128);
        v[i] = static_cast<std::uint8_t>(192 - i % 128);
    }
    CPictureConverter::Picture picture;
    picture.width = width;
    picture.height = height;
    picture.planes[0] = y.data();
    picture.planes[1] = u.data();
    picture.planes[2] = v.data();
    picture.strides[0] = width;
    picture.strides[1] = picture.strides[2] = width / 2;
    picture.color = kColours[state.range(1)];
    CPictureConverter converter;
    QImage image;
    for (auto _ : state) {
        const bool ok = converter.Convert(picture, QSize(1280, 720), image);
        benchmark::DoNotOptimize(ok);
    }
}
// Interleaved: every colour case of one size after another, repeated, so a busy machine weighs on
// all of them alike.
BENCHMARK(BM_ConvertToWindow)
    ->ArgsProduct({{1080, 2160}, {0, 1, 2, 3}})
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->Repetitions(3)
    ->ReportAggregatesOnly(false);

}  // namespace

BENCHMARK_MAIN();
