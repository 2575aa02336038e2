// Hostile subtitle files and neighbours: files that would flood memory (a sparse gigabyte behind a
// UTF-8 mark, nested markup that the decoder multiplies), candidates that are no regular files
// (a FIFO would block the read for good, /dev/zero would never end), other users' folders in the
// search, and converted scripts that must stay in the program's private folder.
// The flooding and blocking cases run in a forked child under a watchdog, so a fault ends the
// child (and fails the test) rather than freezing or filling the machine.
#include <gtest/gtest.h>

#include <ass/ass.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

#include "app/app_folder.h"
#include "app/file_path.h"
#include "app/misc_func.h"
#include "subtitle/stdio_file_ex.h"
#include "subtitle/subtitle.h"
#include "subtitle/subtitle_file.h"
#include "subtitle/subtitle_internal.h"
#include "subtitle/subtitle_text.h"
#include "support/log_capture.h"
#include "support/subtitle_test_support.h"

namespace {

constexpr int kW = 64, kH = 48;
const std::string kBom = "\xEF\xBB\xBF";
const std::string kAssHead =
    "[Script Info]\nScriptType: v4.00+\n\n[V4+ Styles]\n"
    "Format: Name, Fontname, Fontsize, PrimaryColour, SecondaryColour, OutlineColour, BackColour, Bold, "
    "Italic, Underline, StrikeOut, ScaleX, ScaleY, Spacing, Angle, BorderStyle, Outline, Shadow, Alignment, "
    "MarginL, MarginR, MarginV, Encoding\n"
    "Style: Default,DejaVu Sans,20,&H00FFFFFF,&H000000FF,&H00000000,&H00000000,0,0,0,0,100,100,0,0,1,2,0,2,10,10,"
    "10,1\n\n[Events]\nFormat: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\n"
    "Dialogue: 0,0:00:01.00,0:00:04.00,Default,,0,0,0,,Hello\n";

struct ChildOutcome {
    bool finished = false;  // ended by itself before the watchdog
    int exit_code = -1;     // 128 + signal when a signal ended it
    long max_rss_kib = -1;  // the child's peak resident size (getrusage ru_maxrss)
};

// Runs body in a forked child. The child reports its peak resident size through a pipe and ends
// with body's result as exit code; the parent kills it after timeout. Outside the sanitizer builds
// the child's address space is capped too, so a flood ends in a failed allocation in the child.
ChildOutcome RunInChild(const std::function<int()>& body, std::chrono::seconds timeout) {
    int fds[2];
    if (::pipe(fds) != 0) return {};
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
        const rlimit cap{4ul << 30, 4ul << 30};
        ::setrlimit(RLIMIT_AS, &cap);
#endif
        const int code = body();
        rusage usage{};
        ::getrusage(RUSAGE_SELF, &usage);
        const long rss = usage.ru_maxrss;
        if (::write(fds[1], &rss, sizeof rss) != sizeof rss) ::_exit(99);
        ::_exit(code);
    }
    ::close(fds[1]);
    ChildOutcome outcome;
    if (pid < 0) {
        ::close(fds[0]);
        return outcome;
    }
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    int status = 0;
    for (;;) {
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid) {
            outcome.finished = true;
            break;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (outcome.finished) {
        outcome.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        long rss = -1;
        if (::read(fds[0], &rss, sizeof rss) == sizeof rss) outcome.max_rss_kib = rss;
    }
    ::close(fds[0]);
    return outcome;
}

// The external renderer's whole load (search, read, conversion, parse) on the calling thread: what
// the loader thread runs, without a thread (a forked child has only the thread that forked).
void FeedExternal(const std::wstring& path) {
    std::lock_guard<std::recursive_mutex> lock(SubtitleLock());
    FindOrCreateSubtitle(kSubtitleExternalFile, 0)->Feed(kSubtitleExternalFile, path.c_str());
}

// The sanitizers keep shadow memory beside every byte the program uses, counted in its peak.
#if defined(__SANITIZE_THREAD__)
constexpr long kShadowFactor = 6;
#elif defined(__SANITIZE_ADDRESS__)
constexpr long kShadowFactor = 3;
#else
constexpr long kShadowFactor = 1;
#endif

long SelfRssKib() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

class HostileFileTest : public ::testing::Test {
protected:
    void SetUp() override { BeginSubtitleTest(kW, kH); }
    void TearDown() override { EndSubtitleTest(); }
};

}  // namespace

// Every path into libass is held to one cap, also behind a UTF-8 mark; nested markup and endless
// lines are cut during the SRT conversion. Each file is loaded in a child whose peak memory must
// stay far below what the file would grow into (a gigabyte and more without the caps).
TEST_F(HostileFileTest, FilesThatWouldFloodMemoryStaySmall) {
    const std::string folder = FreshFolder("flood");
    struct Case {
        const char* name;
        std::function<void(const std::string&)> make;
    };
    const Case cases[] = {
        {"bom_sparse.ass",
         [](const std::string& path) {
             WriteBytes(path, kBom + kAssHead);
             // A gigabyte of zeros after the script, without using the disk.
             ASSERT_EQ(::truncate(path.c_str(), 1l << 30), 0);
         }},
        {"nested_fonts.srt",
         [](const std::string& path) {
             std::string text = "1\n00:00:01,000 --> 00:00:04,000\n";
             text.reserve(9u << 20);
             while (text.size() < (8u << 20)) text += "<font color=\"#ff0000\"><b><i>";
             WriteBytes(path, text + "x\n\n");
         }},
        {"long_line.srt",
         [](const std::string& path) {
             WriteBytes(path, "1\n00:00:01,000 --> 00:00:04,000\n" + std::string(40u << 20, 'a') + "\n\n");
         }},
    };
    const long base = SelfRssKib();
    for (const Case& c : cases) {
        const std::string sub_folder = folder + c.name + ".dir/";
        std::filesystem::create_directories(sub_folder);
        c.make(sub_folder + c.name);
        const std::wstring media = FromAnsi(sub_folder) + CFilePath(FromAnsi(c.name)).Name() + L".mkv";
        const ChildOutcome outcome = RunInChild(
            [&] {
                FeedExternal(media);
                return 0;
            },
            std::chrono::seconds(120));
        ASSERT_TRUE(outcome.finished) << c.name << ": the load did not end";
        EXPECT_EQ(outcome.exit_code, 0) << c.name;
        // The test process itself, plus what one capped file may take: a few hundred MB at most,
        // where the uncapped paths took gigabytes (times the sanitizers' shadow memory).
        EXPECT_LT(outcome.max_rss_kib, base + (400l << 10) * kShadowFactor)
            << c.name << ": peak " << outcome.max_rss_kib << " KiB";
    }
}

TEST(EventCaps, LongTextAndManyTagsAreCut) {
    struct Case {
        std::string in;
        std::size_t max_size;
        int max_tags;
        std::string prefix;  // what the result starts with
    };
    std::string tags;
    for (int i = 0; i < 200; ++i) tags += "<b>";
    const std::string cyrillic = "\xD0\x96";  // two bytes
    std::string many_cyrillic;
    while (many_cyrillic.size() < kMaxEventBytes + 10) many_cyrillic += cyrillic;
    const Case cases[] = {
        {"plain text", 10, 0, "plain text"},
        {"<i>a</i> {\\an8}b", 16, 3, "<i>a</i> {\\an8}b"},
        {std::string(kMaxEventBytes * 3, 'a'), kMaxEventBytes, 0, std::string(100, 'a')},
        {tags + "text", kMaxEventBytes, kMaxEventTags, "<b><b><b>"},
        {many_cyrillic, kMaxEventBytes, 0, cyrillic + cyrillic},
    };
    for (const Case& c : cases) {
        const std::string out = LimitEventText(c.in);
        EXPECT_LE(out.size(), c.max_size) << c.in.substr(0, 40);
        EXPECT_EQ(out.rfind(c.prefix, 0), 0u) << c.in.substr(0, 40);
        int count = 0;
        for (char ch : out) count += (ch == '<' || ch == '{') ? 1 : 0;
        EXPECT_LE(count, c.max_tags) << c.in.substr(0, 40);
        // Whatever is cut, the rest is whole UTF-8.
        EXPECT_EQ(ToAnsiCopy(FromAnsi(out)), out);
    }
    // The text behind dropped tags stays.
    EXPECT_NE(LimitEventText(tags + "text").find("text"), std::string::npos);
}

// A FIFO, a folder and a link to /dev/zero named like a subtitle, through every reader: each
// refuses at once (a FIFO without a writer would block the read for good, /dev/zero never ends).
TEST_F(HostileFileTest, NonRegularFilesAreRefusedByEveryReader) {
    const std::string folder = FreshFolder("non_regular");
    struct Kind {
        const char* name;
        std::function<void(const std::string&)> make;
    };
    const Kind kinds[] = {
        {"fifo", [](const std::string& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }},
        {"folder", [](const std::string& p) { std::filesystem::create_directory(p); }},
        {"zero", [](const std::string& p) { std::filesystem::create_symlink("/dev/zero", p); }},
    };
    struct Reader {
        const char* name;
        std::function<bool(const std::string&)> refuses;
    };
    const Reader readers[] = {
        {"ReadSubtitleBytes",
         [](const std::string& p) {
             std::string bytes;
             return !ReadSubtitleBytes(FromAnsi(p), bytes) && bytes.empty();
         }},
        {"CStdioFileEx", [](const std::string& p) { return !CStdioFileEx().OpenRead(FromAnsi(p)); }},
        // An ASS script passes the conversion unread (the copy and the track read it).
        {"ConvertSubtitleFile",
         [](const std::string& p) {
             const std::wstring out = ConvertSubtitleFile(FromAnsi(p));
             return out.empty() || (out == FromAnsi(p) && p.substr(p.size() - 4) == ".ass");
         }},
        {"EnsureUtf8Copy", [](const std::string& p) { return EnsureUtf8Copy(FromAnsi(p)).empty(); }},
        {"ReadTrackFile",
         [](const std::string& p) {
             std::lock_guard<std::recursive_mutex> lock(SubtitleLock());
             return ReadTrackFile(SubtitleState().library, p) == nullptr;
         }},
    };
    for (const Kind& kind : kinds) {
        for (const char* ext : {"srt", "ass", "vtt"}) {
            const std::string path = folder + kind.name + "." + ext;
            if (!std::filesystem::exists(std::filesystem::symlink_status(path))) kind.make(path);
            for (const Reader& reader : readers) {
                const ChildOutcome outcome =
                    RunInChild([&] { return reader.refuses(path) ? 0 : 1; }, std::chrono::seconds(20));
                EXPECT_TRUE(outcome.finished) << reader.name << " blocked on " << path;
                EXPECT_EQ(outcome.exit_code, 0) << reader.name << " did not refuse " << path;
            }
        }
    }
}

// The search: a FIFO planted as the preferred candidate (clip.ass) and one in a subfolder are
// skipped with a log line, and the regular SRT beside them is chosen and loaded; the whole load
// ends under the watchdog.
TEST_F(HostileFileTest, PlantedFifoCandidatesAreSkipped) {
    const std::string folder = FreshFolder("planted_fifo");
    ASSERT_EQ(::mkfifo((folder + "clip.ass").c_str(), 0600), 0);
    std::filesystem::create_directory(folder + "more");
    ASSERT_EQ(::mkfifo((folder + "more/clip.en.srt").c_str(), 0600), 0);
    WriteBytes(folder + "clip.srt", "1\n00:00:01,000 --> 00:00:04,000\nHello\n\n");
    const std::wstring media = FromAnsi(folder + "clip.mkv");

    const ChildOutcome outcome = RunInChild(
        [&] {
            FeedExternal(media);
            return CurrentSubtitleFile() == FromAnsi(folder + "clip.srt") ? 0 : 2;
        },
        std::chrono::seconds(30));
    ASSERT_TRUE(outcome.finished) << "the search or the read blocked on a FIFO";
    EXPECT_EQ(outcome.exit_code, 0) << "the regular SRT was not chosen";

    LogCapture log;
    std::vector<std::wstring> list;
    std::wstring current;
    ListSubtitleFiles(media, list, current);
    EXPECT_EQ(list, std::vector<std::wstring>{FromAnsi(folder + "clip.srt")});
    EXPECT_EQ(log.Count("not a regular file"), 2) << "each skipped candidate is logged";
}

// The search never descends into a folder another user owns (root's are trusted); folders of
// the user are searched as before.
TEST_F(HostileFileTest, OtherUsersFoldersAreNotSearched) {
    const std::string folder = FreshFolder("owners");
    WriteBytes(folder + "mine/clip.en.srt", "1\n00:00:01,000 --> 00:00:02,000\nmine\n\n");
    WriteBytes(folder + "theirs/clip.srt", "1\n00:00:01,000 --> 00:00:02,000\ntheirs\n\n");
    const bool can_chown = ::geteuid() == 0;
    if (can_chown) {
        ASSERT_EQ(::chown((folder + "theirs").c_str(), 4242, 4242), 0);
    }
    std::vector<std::wstring> list;
    CAppFolder().SubtitleCandidates(FromAnsi(folder + "clip.mkv"), L"", list);
    EXPECT_NE(std::find(list.begin(), list.end(), FromAnsi(folder + "mine/clip.en.srt")), list.end());
    if (!can_chown) GTEST_SKIP() << "only root can give a folder to another user here";
    EXPECT_EQ(std::find(list.begin(), list.end(), FromAnsi(folder + "theirs/clip.srt")), list.end())
        << "searched a folder of another user";
}

// What an earlier run left in the private folder goes at the program's start, before any load
// asked for after it, so the script that load writes is kept; a set-up removes nothing.
TEST_F(HostileFileTest, StartRemovesEarlierScriptsButNotTheFirstLoadsScript) {
    const std::string folder = FreshFolder("start");
    WriteBytes(folder + "first.srt", "1\n00:00:01,000 --> 00:00:04,000\nHello\n\n");
    const std::string private_folder = ToAnsiCopy(ConvertedSubtitleFolder());
    ASSERT_FALSE(private_folder.empty());
    WriteBytes(private_folder + "earlier.ass", kAssHead);

    RemoveConvertedSubtitlesAtStart();
    SubmitExternalAndWait(FromAnsi(folder + "first.mkv").c_str());
    EXPECT_FALSE(std::filesystem::exists(private_folder + "earlier.ass"));
    EXPECT_TRUE(std::filesystem::exists(private_folder + "first.ass"));

    CSubtitle::Setup(kW, kH);
    EXPECT_TRUE(std::filesystem::exists(private_folder + "first.ass")) << "a set-up removed the script in use";
}

// Converted scripts go to the program's own Temp folder (0700, the user's), never to the shared
// temporary folder, and are removed when the media closes.
TEST_F(HostileFileTest, ConvertedScriptsStayPrivateAndGoAtClose) {
    const std::string folder = FreshFolder("private");
    WriteBytes(folder + "watched.srt", "1\n00:00:01,000 --> 00:00:04,000\nHello\n\n");
    WriteBytes(folder + "plain.ass", kAssHead);  // no mark: copied as UTF-8
    const std::string private_folder = ToAnsiCopy(ConvertedSubtitleFolder());
    ASSERT_FALSE(private_folder.empty());
    EXPECT_EQ(private_folder.rfind(ToAnsiCopy(CAppFolder().Temp()), 0), 0u) << private_folder;
    struct stat st {};
    ASSERT_EQ(::lstat(private_folder.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(st.st_uid, ::geteuid());

    SubmitExternalAndWait(FromAnsi(folder + "watched.mkv").c_str());
    ASSERT_NE(FindSubtitle(kSubtitleExternalFile, 0), nullptr);
    const std::string converted = static_cast<CSubtitleFile*>(FindSubtitle(kSubtitleExternalFile, 0))->TrackFilePath();
    EXPECT_EQ(converted, private_folder + "watched.ass");
    EXPECT_EQ(ToAnsiCopy(EnsureUtf8Copy(FromAnsi(folder + "plain.ass"))), private_folder + "plain.ass");
    for (const char* name : {"watched.ass", "plain.ass"}) {
        EXPECT_TRUE(std::filesystem::exists(private_folder + name)) << name;
        EXPECT_FALSE(std::filesystem::exists(TempDir() + name)) << name << " in the shared temporary folder";
    }

    ShutdownSubtitles();
    EXPECT_TRUE(std::filesystem::is_empty(private_folder)) << "converted scripts left after the media closed";
    CSubtitle::Setup(kW, kH);
}
