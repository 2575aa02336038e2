// Addresses (http, HLS) load off the user-interface thread against a server the test runs on
// 127.0.0.1: a served file plays, a stalled server can be cancelled or times out, a refused
// connection and a protocol outside the whitelist fail with a reason, the record marked failed.
#include <QTimer>

#include "app/file_path.h"

#include "support/http_test_server.h"
#include "support/playback_fixture.h"

namespace {

class NetworkLoad : public PlaybackE2E {
protected:
    std::string Clip() { return ReadWholeFile(FixturePath("h264_aac.mkv")); }
};

TEST_F(NetworkLoad, AServedFileLoadsWithoutBlockingAndPlays) {
    int buffering = 0;
    CEventRecorder named;
    named.Listen(controller_, {L"Buffering"});
    named.onEvent = [&](const CEventRecorder::Event&) { ++buffering; };
    CHttpTestServer server;
    ASSERT_GT(server.Port(), 0);
    const std::string body = Clip();
    ASSERT_FALSE(body.empty());
    server.Serve("/clip.mkv", body, "video/x-matroska");
    CClipInfo clip(FromFsPath(server.Url("/clip.mkv")));
    ASSERT_TRUE(controller_.Load(&clip));
    // Asked for while it connects: it plays once loaded.
    controller_.TogglePlay();
    ASSERT_TRUE(WaitFor(L"MediaPlaying")) << JoinNames(events_.StatusNames());
    EXPECT_EQ(JoinNames(events_.StatusNames()), "MediaLoaded, MediaPlaying");
    EXPECT_FALSE(controller_.IsOpening());
    EXPECT_EQ(clip.loadFailed, 0);
    EXPECT_EQ(clip.noVideo, 0);
    EXPECT_GT(clip.duration, 1.0);
    EXPECT_GE(server.Requests("/clip.mkv"), 1);
    EXPECT_TRUE(controller_.LastOpenError().empty());
    ASSERT_TRUE(WaitUntil([&] { return engine().GetRendererStats().framesPresented > 0; }));
    // A server that sends everything at once never makes the player wait.
    SpinFor(1500);
    EXPECT_EQ(buffering, 0);
    named.onEvent = nullptr;
}

TEST_F(NetworkLoad, AnHlsPlaylistOfServedSegmentsPlays) {
    CHttpTestServer server;
    server.Serve("/clip.mkv", Clip(), "video/x-matroska");
    server.Serve("/list.m3u8",
                 "#EXTM3U\n#EXT-X-TARGETDURATION:10\n#EXTINF:10,\n" + server.Url("/clip.mkv") + "\n#EXT-X-ENDLIST\n",
                 "application/vnd.apple.mpegurl");
    CClipInfo clip(FromFsPath(server.Url("/list.m3u8")));
    ASSERT_TRUE(controller_.Load(&clip));
    controller_.TogglePlay();
    ASSERT_TRUE(WaitFor(L"MediaPlaying")) << JoinNames(events_.StatusNames()) << " " << controller_.LastOpenError();
    EXPECT_GE(server.Requests("/clip.mkv"), 1);
}

// Each row fails to load: "MediaLoadFailed" for the record, which is marked failed, with a reason.
TEST_F(NetworkLoad, FailuresAreReportedWithAReasonAndTheRecordMarkedFailed) {
    CHttpTestServer server;
    const std::string local = FixturePath("h264_aac.mkv");
    server.Serve("/local.m3u8", "#EXTM3U\n#EXT-X-TARGETDURATION:10\n#EXTINF:10,\nfile://" + local + "\n#EXT-X-ENDLIST\n",
                 "application/vnd.apple.mpegurl");
    server.Serve("/pipe.m3u8", "#EXTM3U\n#EXT-X-TARGETDURATION:10\n#EXTINF:10,\npipe:0\n#EXT-X-ENDLIST\n",
                 "application/vnd.apple.mpegurl");
    server.Serve("/garbage.mkv", std::string(4096, 'x'));
    struct Case {
        const char* name;
        std::string url;
        std::string reason;  // part of LastOpenError (empty: any)
        int requestsOf;      // the served path asked for at least this often
    } cases[] = {
        {"refused", "http://127.0.0.1:" + std::to_string(CHttpTestServer::RefusingPort()) + "/clip.mkv", "refused", 0},
        {"not found", server.Url("/absent.mkv"), "", 0},
        {"HLS naming a local file", server.Url("/local.m3u8"), "", 1},
        {"HLS naming a pipe", server.Url("/pipe.m3u8"), "", 1},
        {"not media", server.Url("/garbage.mkv"), "", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        events_.Clear();
        CClipInfo clip(FromFsPath(c.url));
        ASSERT_TRUE(controller_.Load(&clip));
        controller_.TogglePlay();
        ASSERT_TRUE(WaitFor(L"MediaLoadFailed")) << JoinNames(events_.StatusNames());
        EXPECT_EQ(JoinNames(events_.StatusNames()), "MediaLoadFailed");
        EXPECT_EQ(clip.loadFailed, 1);
        EXPECT_FALSE(controller_.IsOpening());
        EXPECT_EQ(controller_.GetStateName(), L"Stopped");
        EXPECT_FALSE(controller_.LastOpenError().empty());
        if (!c.reason.empty()) {
            EXPECT_NE(controller_.LastOpenError().find(c.reason), std::string::npos) << controller_.LastOpenError();
        }
    }
    EXPECT_GE(server.Requests("/local.m3u8"), 1);
    EXPECT_GE(server.Requests("/pipe.m3u8"), 1);
}

// A server that accepts and never answers: the user-interface thread keeps running while the
// load waits, Stop cancels it at once (no failure, nothing loaded), and left alone it times out.
TEST_F(NetworkLoad, AStalledServerCanBeCancelledAndTimesOut) {
    CHttpTestServer server;
    server.Stall("/stall.mkv");
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start(10);

    CClipInfo clip(FromFsPath(server.Url("/stall.mkv")));
    ASSERT_TRUE(controller_.Load(&clip));
    controller_.TogglePlay();
    ASSERT_TRUE(WaitUntil([&] { return server.Requests("/stall.mkv") >= 1; }));
    const int before = ticks;
    ASSERT_TRUE(WaitUntil([&] { return ticks >= before + 20; })) << "the event loop did not run while connecting";
    EXPECT_TRUE(controller_.IsOpening());
    EXPECT_EQ(controller_.OpeningRecord(), &clip);
    EXPECT_TRUE(events_.StatusNames().empty()) << JoinNames(events_.StatusNames());

    controller_.Stop();
    EXPECT_FALSE(controller_.IsOpening());
    EXPECT_EQ(JoinNames(events_.StatusNames()), "MediaStopped");
    EXPECT_EQ(controller_.GetStateName(), L"Stopped");
    EXPECT_EQ(clip.loadFailed, 0);
    SpinFor(300);  // the cancelled opening ends by itself and reports nothing
    EXPECT_EQ(JoinNames(events_.StatusNames()), "MediaStopped");

    // Another load replaces an opening as well; then, left alone, the stall times out.
    events_.Clear();
    engine().SetNetworkTimeout(800);
    CClipInfo again(FromFsPath(server.Url("/stall.mkv")));
    ASSERT_TRUE(controller_.Load(&clip));
    ASSERT_TRUE(controller_.Load(&again));
    EXPECT_EQ(controller_.OpeningRecord(), &again);
    ASSERT_TRUE(WaitFor(L"MediaLoadFailed", 1, 20000)) << JoinNames(events_.StatusNames());
    EXPECT_EQ(JoinNames(events_.StatusNames()), "MediaStopped, MediaLoadFailed");
    EXPECT_EQ(again.loadFailed, 1);
    EXPECT_EQ(clip.loadFailed, 0);
    EXPECT_NE(controller_.LastOpenError().find("timed out"), std::string::npos) << controller_.LastOpenError();
    engine().SetNetworkTimeout(CEngineDS::kNetworkTimeoutMs);
}

// A server that stops sending in the middle: the player says it is buffering (with how full its
// queues are) and Stop ends the stalled read at once instead of waiting for the time-out.
TEST_F(NetworkLoad, AStallWhilePlayingIsReportedAsBufferingAndStopEndsIt) {
    CHttpTestServer server;
    const std::string body = ReadWholeFile(FixturePath("playback/long20.mkv"));
    ASSERT_GT(body.size(), 10000u);
    server.ServeThenStall("/clip.mkv", body, body.size() / 4);
    std::vector<int> buffering;
    CEventRecorder named;
    named.Listen(controller_, {L"Buffering"});
    named.onEvent = [&](const CEventRecorder::Event& e) { buffering.push_back(static_cast<int>(e.arg1)); };
    CClipInfo clip(FromFsPath(server.Url("/clip.mkv")));
    ASSERT_TRUE(controller_.Load(&clip));
    controller_.TogglePlay();
    ASSERT_TRUE(WaitFor(L"MediaPlaying")) << JoinNames(events_.StatusNames()) << " " << controller_.LastOpenError();
    ASSERT_TRUE(WaitUntil([&] { return !buffering.empty(); }, 30000)) << "no buffering reported";
    for (int percent : buffering) {
        EXPECT_GE(percent, 0);
        EXPECT_LE(percent, 100);
    }
    EXPECT_EQ(events_.Count(L"MediaCompleted"), 0);
    controller_.Stop();
    EXPECT_EQ(controller_.GetStateName(), L"Stopped");
    named.onEvent = nullptr;
}

}  // namespace
