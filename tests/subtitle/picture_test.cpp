// A real picture: the first frame after 1 s of the generated movie, converted to YV12 the way the
// video decoder lays it out (Y, V, U), with the movie's own embedded ASS line drawn on it.
#include <gtest/gtest.h>

#include <ass/ass.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include <cstring>

#include "app/app_ini.h"
#include "app/misc_func.h"
#include "subtitle/subtitle.h"
#include "subtitle/subtitle_blend.h"
#include "subtitle/subtitle_file.h"
#include "subtitle/subtitle_internal.h"
#include "support/subtitle_test_support.h"

namespace {

struct Decoded {
    int width = 0, height = 0;
    std::vector<std::uint8_t> yv12;
    std::string dialogue;  // the first embedded line as a full Dialogue line
};

// "ReadOrder,Layer,Style,..." from the decoder -> "Dialogue: Layer,Start,End,Style,...".
std::string ToDialogue(const char* ass, std::int64_t start_ms, std::int64_t end_ms) {
    auto t = [](std::int64_t ms) {
        char b[32];
        std::snprintf(b, sizeof b, "%d:%02d:%02d.%02d", int(ms / 3600000), int(ms / 60000 % 60), int(ms / 1000 % 60),
                      int(ms / 10 % 100));
        return std::string(b);
    };
    std::string s = ass;
    const auto c1 = s.find(',');
    const auto c2 = s.find(',', c1 + 1);
    return "Dialogue: " + s.substr(c1 + 1, c2 - c1 - 1) + "," + t(start_ms) + "," + t(end_ms) + s.substr(c2);
}

bool DecodeMovie(const std::string& path, std::int64_t at_ms, Decoded& out, bool need_dialogue = true) {
    AVFormatContext* fmt = nullptr;
    if (avformat_open_input(&fmt, path.c_str(), nullptr, nullptr) < 0) return false;
    avformat_find_stream_info(fmt, nullptr);
    const int vs = av_find_best_stream(fmt, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    const int ss = av_find_best_stream(fmt, AVMEDIA_TYPE_SUBTITLE, -1, -1, nullptr, 0);
    AVCodecContext* dec[2] = {nullptr, nullptr};
    for (int k = 0; k < 2; ++k) {
        const int idx = k == 0 ? vs : ss;
        if (idx < 0) continue;
        const AVCodec* codec = avcodec_find_decoder(fmt->streams[idx]->codecpar->codec_id);
        dec[k] = avcodec_alloc_context3(codec);
        avcodec_parameters_to_context(dec[k], fmt->streams[idx]->codecpar);
        dec[k]->pkt_timebase = fmt->streams[idx]->time_base;
        avcodec_open2(dec[k], codec, nullptr);
    }
    AVPacket* pkt = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    bool have_frame = false;
    while (!(have_frame && (!out.dialogue.empty() || !need_dialogue)) && av_read_frame(fmt, pkt) >= 0) {
        if (pkt->stream_index == ss && out.dialogue.empty()) {
            AVSubtitle sub{};
            int got = 0;
            if (avcodec_decode_subtitle2(dec[1], &sub, &got, pkt) >= 0 && got) {
                if (sub.num_rects > 0 && sub.rects[0]->ass) {
                    const std::int64_t start = av_rescale_q(pkt->pts, fmt->streams[ss]->time_base, AVRational{1, 1000});
                    const std::int64_t dur =
                        av_rescale_q(pkt->duration, fmt->streams[ss]->time_base, AVRational{1, 1000});
                    out.dialogue = ToDialogue(sub.rects[0]->ass, start, start + dur);
                }
                avsubtitle_free(&sub);
            }
        } else if (pkt->stream_index == vs && !have_frame) {
            avcodec_send_packet(dec[0], pkt);
            while (!have_frame && avcodec_receive_frame(dec[0], frame) == 0) {
                const std::int64_t ms =
                    av_rescale_q(frame->best_effort_timestamp, fmt->streams[vs]->time_base, AVRational{1, 1000});
                if (ms < at_ms) continue;
                out.width = frame->width;
                out.height = frame->height;
                const int w = out.width, h = out.height;
                out.yv12.assign(static_cast<std::size_t>(w) * h * 3 / 2, 0);
                std::uint8_t* planes[4] = {out.yv12.data(), out.yv12.data() + w * h + w * h / 4,
                                           out.yv12.data() + w * h, nullptr};
                int lines[4] = {w, w / 2, w / 2, 0};  // U plane pointer second: YV12 keeps V first
                SwsContext* sws = sws_getContext(w, h, static_cast<AVPixelFormat>(frame->format), w, h,
                                                 AV_PIX_FMT_YUV420P, SWS_FAST_BILINEAR, nullptr, nullptr, nullptr);
                sws_scale(sws, frame->data, frame->linesize, 0, h, planes, lines);
                sws_freeContext(sws);
                have_frame = true;
            }
        }
        av_packet_unref(pkt);
    }
    av_frame_free(&frame);
    av_packet_free(&pkt);
    avcodec_free_context(&dec[0]);
    avcodec_free_context(&dec[1]);
    avformat_close_input(&fmt);
    return have_frame && (!out.dialogue.empty() || !need_dialogue);
}

// Where the pictures a person may look at go: the test's folder in the build tree.
std::string PicturePath(const std::string& name) { return std::string(TVX_TEST_HOME) + "/pictures/" + name; }

CSubtitleAss::Placement PlacementOf(SubtitleKind kind, int slot) {
    std::lock_guard<std::recursive_mutex> lock(SubtitleLock());
    return static_cast<CSubtitleAss*>(FindSubtitle(kind, slot))->LastPlacement();
}

// Luma changed only inside the placement (its top rounded down to even), and across most of its
// width: the line is really there, not a stray pixel.
void ExpectLumaChangedOnlyInBand(const std::vector<std::uint8_t>& before, const std::vector<std::uint8_t>& after, int W,
                                 int H, const CSubtitleAss::Placement& p) {
    Box box;
    ASSERT_TRUE(ChangedLuma(before, after, W, H, box));
    EXPECT_GE(box.left, p.left);
    EXPECT_LE(box.right, p.right);
    EXPECT_GE(box.top, p.top & ~1);
    EXPECT_LE(box.bottom, p.bottom);
    EXPECT_GT(box.right - box.left, (p.right - p.left) * 3 / 4);
}

// The YV12 picture as RGB24 the way the video pin hands it over: bottom-up rows of B, G, R.
std::vector<std::uint8_t> ToRgb24(const std::vector<std::uint8_t>& yv12, int w, int h) {
    std::vector<std::uint8_t> rgb = MakeRgb24(w, h, 0);
    const int stride = Rgb24Stride(w);
    const std::uint8_t* src[4] = {yv12.data(), yv12.data() + w * h + w * h / 4, yv12.data() + w * h, nullptr};
    const int src_lines[4] = {w, w / 2, w / 2, 0};
    std::uint8_t* dst[4] = {rgb.data() + static_cast<std::size_t>(stride) * (h - 1), nullptr, nullptr, nullptr};
    const int dst_lines[4] = {-stride, 0, 0, 0};
    SwsContext* sws =
        sws_getContext(w, h, AV_PIX_FMT_YUV420P, w, h, AV_PIX_FMT_BGR24, SWS_POINT, nullptr, nullptr, nullptr);
    sws_scale(sws, src, src_lines, 0, h, dst, dst_lines);
    sws_freeContext(sws);
    return rgb;
}

}  // namespace

TEST(SubtitlePicture, EmbeddedLineChangesOnlyItsBandOfARealFrame) {
    Decoded movie;
    ASSERT_TRUE(DecodeMovie(std::string(TVX_FIXTURES_DIR) + "/h264_aac.mkv", 1000, movie));
    EXPECT_NE(movie.dialogue.find("First embedded line"), std::string::npos) << movie.dialogue;
    const int W = movie.width, H = movie.height;
    SetSubtitleTickSource(TestTicks);
    g_test_ticks = 5000;
    SetSubtitleRgbOutput(false);
    CSubtitle::Setup(W, H);
    SubmitSubtitle(kSubtitleAss, 0, movie.dialogue.c_str());

    auto pic = movie.yv12;
    int base = H - 32;
    RenderSubtitles(pic.data(), W, H, 1000, base, W);
    CSubtitleAss::Placement p;
    {
        std::lock_guard<std::recursive_mutex> lock(SubtitleLock());
        p = static_cast<CSubtitleAss*>(FindSubtitle(kSubtitleAss, 0))->LastPlacement();
    }
    ASSERT_FALSE(p.Empty());
    EXPECT_EQ(p.bottom, H - 32);
    EXPECT_TRUE(SaveYv12Png(PicturePath("embedded_ass_yv12.png"), pic, W, H));
    ExpectLumaChangedOnlyInBand(movie.yv12, pic, W, H, p);
    // Chroma outside the band's chroma rows and columns is untouched.
    const std::size_t luma = static_cast<std::size_t>(W) * H;
    for (int plane = 0; plane < 2; ++plane) {
        const std::size_t base_at = luma + plane * (luma / 4);
        for (int cy = 0; cy < H / 2; ++cy)
            for (int cx = 0; cx < W / 2; ++cx) {
                const std::size_t at = base_at + static_cast<std::size_t>(cy) * (W / 2) + cx;
                if (pic[at] == movie.yv12[at]) continue;
                ASSERT_TRUE(cy >= (p.top & ~1) / 2 && cy < (p.bottom + 1) / 2 && cx >= p.left / 2 &&
                            cx < (p.right + 1) / 2)
                    << "chroma changed at " << cx << "," << cy;
            }
    }
    // At a time without a line (and after the hold) the frame is left exactly as it was.
    auto later = movie.yv12;
    base = H - 32;
    SeekSubtitles(0);
    RenderSubtitles(later.data(), W, H, 2700, base, W);
    EXPECT_EQ(later, movie.yv12);

    ShutdownSubtitles();
    SetSubtitleTickSource(nullptr);
}

// Subtitle files beside movies without a subtitle stream (the subtitle.sh fixtures: an SRT in
// Windows-1252, an ASS in UTF-16LE), drawn at 2 s into the movie's own frame as YV12 and as RGB24:
// the accented text reads right, lands centred on the base line in both formats, and nothing
// outside its band changes. The pictures are left in the build tree.
TEST(SubtitlePicture, ExternalFilesOnARealFrameInBothFormats) {
    struct Case {
        const char* folder;
        const char* subtitle;
        const char* text;
        bool own_placement;  // an ASS script is drawn where it places its line, not on the base line
    };
    const Case cases[] = {
        {"srt_cp1252", "film.srt", "Caf\xC3\xA9 d\xC3\xA9j\xC3\xA0 vu", false},
        {"ass_utf16", "film.ass",
         "Gr\xC3\xBC\xC3\x9F"
         "e aus K\xC3\xB6ln",
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        const std::string folder = std::string(TVX_FIXTURES_DIR) + "/subtitle/" + c.folder + "/";
        Decoded movie;
        ASSERT_TRUE(DecodeMovie(folder + "film.mp4", 2000, movie, false));
        const int W = movie.width, H = movie.height;
        SetSubtitleTickSource(TestTicks);
        g_test_ticks = 5000;
        CSubtitle::Setup(W, H);
        const std::wstring media = FromAnsi(folder + "film.mp4");
        SubmitExternalAndWait(media.c_str());
        EXPECT_EQ(ToAnsiCopy(CurrentSubtitleFile()), folder + c.subtitle);
        {
            std::lock_guard<std::recursive_mutex> lock(SubtitleLock());
            const ASS_Track* track = static_cast<CSubtitleFile*>(FindSubtitle(kSubtitleExternalFile, 0))->Track();
            ASSERT_NE(track, nullptr);
            ASSERT_EQ(track->n_events, 1);
            EXPECT_EQ(std::string(track->events[0].Text), c.text);
        }

        SetSubtitleRgbOutput(false);
        auto yv12 = movie.yv12;
        int base = H - 32;
        RenderSubtitles(yv12.data(), W, H, 2000, base, W);
        const CSubtitleAss::Placement p = PlacementOf(kSubtitleExternalFile, 0);
        ASSERT_FALSE(p.Empty());
        if (c.own_placement) {
            // Bottom-centre alignment with a margin of 10 of 288 script lines: below the base line.
            EXPECT_GT(p.bottom, H - 32);
            EXPECT_LE(p.bottom, H);
        } else {
            EXPECT_EQ(p.bottom, H - 32);
            EXPECT_NEAR((p.left + p.right) / 2.0, W / 2.0, 1.0);
        }
        ExpectLumaChangedOnlyInBand(movie.yv12, yv12, W, H, p);
        EXPECT_TRUE(SaveYv12Png(PicturePath(std::string(c.folder) + "_yv12.png"), yv12, W, H));

        SetSubtitleRgbOutput(true);
        const auto rgb_before = ToRgb24(movie.yv12, W, H);
        auto rgb = rgb_before;
        base = H - 32;
        RenderSubtitles(rgb.data(), W, H, 2000, base, W);
        const int stride = Rgb24Stride(W);
        int changed_rows = 0;
        for (int row = 0; row < H; ++row) {
            const int top_down = H - 1 - row;
            bool changed = false;
            for (int b = 0; b < W * 3; ++b) {
                if (rgb[row * stride + b] == rgb_before[row * stride + b]) continue;
                changed = true;
                ASSERT_GE(b / 3, p.left);
                ASSERT_LT(b / 3, p.right);
            }
            if (changed) {
                ++changed_rows;
                EXPECT_GE(top_down, p.top);
                EXPECT_LT(top_down, p.bottom);
            }
        }
        EXPECT_GT(changed_rows, (p.bottom - p.top) / 2);
        EXPECT_TRUE(SaveRgb24Png(PicturePath(std::string(c.folder) + "_rgb24.png"), rgb, W, H));
        ShutdownSubtitles();
    }
    SetSubtitleTickSource(nullptr);
    SetSubtitleRgbOutput(false);
}

// Two embedded lines at once stack 5 pixels apart above the base line.
TEST(SubtitlePicture, TwoEmbeddedLinesStackOnARealFrame) {
    Decoded movie;
    ASSERT_TRUE(DecodeMovie(std::string(TVX_FIXTURES_DIR) + "/h264_aac.mp4", 2000, movie, false));
    const int W = movie.width, H = movie.height;
    BeginSubtitleTest(W, H);
    SubmitSubtitle(kSubtitleAss, 0, "Dialogue: 0,0:00:01.00,0:00:03.00,Default,,0,0,0,,Lower line");
    SubmitSubtitle(kSubtitleAss, 1, "Dialogue: 0,0:00:01.00,0:00:03.00,Default,,0,0,0,,Upper line");
    auto stacked = movie.yv12;
    int base = H - 32;
    RenderSubtitles(stacked.data(), W, H, 2000, base, W);
    const auto lower = PlacementOf(kSubtitleAss, 0);
    const auto upper = PlacementOf(kSubtitleAss, 1);
    EXPECT_EQ(lower.bottom, H - 32);
    EXPECT_EQ(upper.bottom, lower.top - 5);
    EXPECT_TRUE(SaveYv12Png(PicturePath("stacked_yv12.png"), stacked, W, H));
    EndSubtitleTest();
}
