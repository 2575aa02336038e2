/*
 * Checks CIniDocument as a parser, an in-memory store and a file writer. Bytes go in through
 * ReadBytes, or through Read from a file in a fresh directory, and Dump turns the result into text
 * that is compared whole, so a lost, extra or misplaced key shows as well as a wrong value. Saving
 * is checked through the bytes of Serialize and through what Write leaves on disk: content, mode,
 * links and leftovers.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <random>

#include "app/file_path.h"
#include "app/ini_document.h"
#include "app/misc_func.h"
#include "support/test_env.h"

using testenv::FreshDir;
using testenv::ReadFile;
using testenv::WriteFile;

namespace {

// The document as text, one "[section]" or "key=value" per line.
std::wstring Dump(const CIniDocument& doc) {
    // Follows the document's own order, so the expected texts pin the sorting too. Nothing is
    // escaped: a line feed left in a value would show up as a line of its own.
    std::wstring out;
    for (const auto& s : doc.Sections()) {
        out += L"[" + s->Name() + L"]\n";
        for (const auto& k : s->Keys()) out += k->Name() + L"=" + k->Value() + L"\n";
    }
    return out;
}

std::wstring DumpOf(const std::string& bytes) {
    CIniDocument doc;
    doc.ReadBytes(bytes);
    return Dump(doc);
}

std::string Utf16File(const std::wstring& text) { return "\xFF\xFE" + ToUtf16Le(text); }

// A header starts at "[" and must end in "]" once trailing blanks are gone; its name is trimmed,
// so "[a] ]" gives the name "a]", dumped as "[a]]". Keys with no header above them are dropped,
// and so are lines with neither a header nor a key before "=". That is why "[a" followed by "k=v"
// leaves an empty document.
TEST(IniDocument, Grammar) {
    struct Case {
        std::string file;
        std::wstring dump;
    } cases[] = {
        {"[subtitle]\n  font_size = 18\n", L"[subtitle]\nfont_size= 18\n"},
        {"[a]   \t\nk=v\n", L"[a]\nk=v\n"},  // blanks after the bracket
        {"[ a b ]\nk=v\n", L"[a b]\nk=v\n"},
        {"k=v\nz=1\n[a]\nx=1\n", L"[a]\nx=1\n"},  // keys before any header
        {"[a]\n#comment\n# c=d\nnoequals\n=value\n", L"[a]\n# c=d\n"},
        {"[A]\nk=1\n[a]\nj=2\n", L"[A]\nj=2\nk=1\n"},  // one section, any case
        {"[a]\nk=1\nK=2\n", L"[a]\nk=2\n"},            // later line wins
        {"[a]\r\nk=v \t\r\n", L"[a]\nk=v \t\n"},       // trailing blanks stay in values
        {"[a]\nk=a=b\n", L"[a]\nk=a=b\n"},
        {"[b]\n[a]\n", L"[a]\n[b]\n"},  // ordered by name
        {"\t [a]\n  k=v\n", L"[a]\nk=v\n"},
        {"[a] x\nk=v\n", L""},  // not a header
        {"[a]\nk=\n", L"[a]\nk=\n"},
        {"[]\nk=v\n", L"[]\nk=v\n"},
        {"[a\nk=v\n", L""},
        {"[s]\nfont_size=0\nfontb=1\nFont=2\n", L"[s]\nFont=2\nfont_size=0\nfontb=1\n"},  // '_' sorts before letters
        {"[a]\nk=v", L"[a]\nk=v\n"},                                                      // no final line feed
        {"[a]\n\r\n\n   \n\t\nk=v\n", L"[a]\nk=v\n"},
        {"[a] ]\n", L"[a]]\n"},
        {"[a]\nk=v\r\r\n", L"[a]\nk=v\n"},
        {"[a]=b\n[c]\nx=[y]\n", L"[c]\nx=[y]\n"},  // "[a]=b" is a key line (before any header)
    };
    for (const auto& c : cases) EXPECT_EQ(DumpOf(c.file), c.dump) << "file: " << c.file;
}

TEST(IniDocument, Encodings) {
    // Texts with NULs carry an explicit length, because a std::string built from a bare literal
    // stops at the first NUL. The big-endian text is 7 characters of 2 bytes, hence 14. In the
    // last case the line of two NULs has no "=" and is dropped, so 22 bytes become 19 characters.
    struct Case {
        std::string file;
        std::wstring dump;
    } cases[] = {
        {Utf16File(L"[a]\r\nk=Caf\u00E9 \u20AC\r\n"), L"[a]\nk=Caf\u00E9 \u20AC\n"},
        {"[a]\nk=Caf\xC3\xA9\n", L"[a]\nk=Caf\u00E9\n"},                          // UTF-8
        {"[a]\nk=Caf\xE9 d\xE9j\xE0\n", L"[a]\nk=Caf\u00E9 d\u00E9j\u00E0\n"},    // Windows-1252
        {"\xEF\xBB\xBF[a]\nk=v\n", L"[a]\nk=v\n"},                                // UTF-8 mark does not hide the header
        {"\xFE\xFF" + std::string("\0[\0a\0]\0\n\0k\0=\0v", 14), L"[a]\nk=v\n"},  // UTF-16BE
        {"\xFF", L""},                                                            // a lone FF byte
        {"\xFF\xFE", L""},
        {"\xFF\xFE[", L""},  // odd trailing byte
        {std::string("[a]\nk=v\0w\n\0\0\n[b\0]\nx=1\n", 22),
         std::wstring(L"[a]\nk=v\0w\n[b\0]\nx=1\n", 19)},  // NUL bytes are kept as text
    };
    for (const auto& c : cases) EXPECT_EQ(DumpOf(c.file), c.dump);
}

TEST(IniDocument, SerializeWritesMarkUtf16AndCrLf) {
    CIniDocument doc;
    EXPECT_EQ(doc.Serialize(), "");
    doc.AddSection(L"b")->SetValue(L"x", L"1");
    doc.AddSection(L" a ")->SetValue(L"k", L"Caf\u00E9");
    const std::string expected = "\xFF\xFE" + ToUtf16Le(L"[a]\r\nk=Caf\u00E9\r\n[b]\r\nx=1\r\n");
    EXPECT_EQ(doc.Serialize(), expected);

    std::string dir = FreshDir("write");
    std::wstring path = FromFsPath(dir + "out.ini");
    ASSERT_TRUE(doc.Write(path));
    EXPECT_EQ(ReadFile(dir + "out.ini"), expected);

    CIniDocument empty;
    ASSERT_TRUE(empty.Write(path));
    EXPECT_TRUE(testenv::PathExists(dir + "out.ini"));
    EXPECT_EQ(ReadFile(dir + "out.ini"), "");  // no mark for an empty document
}

TEST(IniDocument, LineFeedsInValuesCannotPlantKeys) {
    CIniDocument doc;
    doc.AddSection(L"settings")->SetValue(L"default_media_file_path", L"/home/u/odd\n[settings]\nloop_mode=evil\n");
    doc.AddSection(L"settings")->SetValue(L"loop_mode", L"playlist_loop");
    CIniDocument reread;
    // The line feeds come back as spaces, so the value stays on one line and keeps its last blank.
    // Left as they were, its second line would be read as a header and its third as a separate
    // key.
    reread.ReadBytes(doc.Serialize());
    EXPECT_EQ(Dump(reread),
              L"[settings]\ndefault_media_file_path=/home/u/odd [settings] loop_mode=evil \nloop_mode=playlist_loop\n");
}

TEST(IniDocument, LookupTrimsAndIgnoresCase) {
    CIniDocument doc;
    doc.ReadBytes("[Subtitle]\nFont_Size=18\n");
    ASSERT_NE(doc.FindSection(L" subtitle\t"), nullptr);
    EXPECT_EQ(doc.FindSection(L"SUBTITLE")->GetValue(L"font_size"), L"18");
    EXPECT_EQ(doc.FindSection(L"subtitle")->GetValue(L"missing"), L"");
    EXPECT_EQ(doc.FindSection(L"other"), nullptr);
    // For a name that exists, AddSection hands back the section already there, so its keys cannot
    // be split between two headers.
    EXPECT_EQ(doc.AddSection(L"subtitle"), doc.FindSection(L"Subtitle"));
    EXPECT_EQ(doc.FindSection(L"subtitle")->Name(), L"Subtitle");  // first spelling kept
    doc.FindSection(L"subtitle")->SetValue(L"FONT_SIZE", L"20");
    EXPECT_EQ(Dump(doc), L"[Subtitle]\nFont_Size=20\n");
}

TEST(IniDocument, ReadFromFileMergesOrClears) {
    std::string dir = FreshDir("read");
    WriteFile(dir + "a.ini", "[s]\nk=file\n");
    CIniDocument doc;
    doc.AddSection(L"s")->SetValue(L"kept", L"1");
    doc.AddSection(L"s")->SetValue(L"k", L"memory");
    // With true the file is laid over the document: k takes the file's value and kept, absent from
    // the file, survives. Without the flag, as below, the old content goes and kept disappears.
    ASSERT_TRUE(doc.Read(FromFsPath(dir + "a.ini"), true));
    EXPECT_EQ(Dump(doc), L"[s]\nk=file\nkept=1\n");
    ASSERT_TRUE(doc.Read(FromFsPath(dir + "a.ini")));
    EXPECT_EQ(Dump(doc), L"[s]\nk=file\n");

    // A missing file is created empty and reads as an empty document.
    ASSERT_TRUE(doc.Read(FromFsPath(dir + "new.ini")));
    EXPECT_EQ(Dump(doc), L"");
    EXPECT_TRUE(testenv::PathExists(dir + "new.ini"));
}

TEST(IniDocument, PathsThatCannotBeReadLeaveTheDocument) {
    std::string dir = FreshDir("unreadable");
    WriteFile(dir + "file", "x");
    // Opening a FIFO for reading normally waits for a writer. None ever comes here, so a plain
    // blocking open would hang the test run.
    ASSERT_EQ(::mkfifo((dir + "fifo").c_str(), 0600), 0);
    // A parent that is a regular file, a directory, and a special file. The document is filled
    // before each try, so clearing it ahead of a failed read would show.
    const std::string paths[] = {dir + "file/under-a-file.ini", dir, dir + "fifo"};
    for (const auto& p : paths) {
        CIniDocument doc;
        doc.AddSection(L"s")->SetValue(L"k", L"v");
        EXPECT_FALSE(doc.Read(FromFsPath(p))) << p;  // a FIFO must not block the reader
        EXPECT_EQ(Dump(doc), L"[s]\nk=v\n") << p;
    }
}

TEST(IniDocument, SavedAndReadAgainGivesTheSameDocument) {
    // Covers a byte that is not UTF-8, a tab in a section name, blanks around key and value, an
    // empty section name and NULs. Write produces UTF-16, so the second reading decodes
    // differently from the first. The length 11 includes the literal's own terminator, which
    // leaves a last line of one NUL.
    const std::string files[] = {
        "[Subtitle]\nfont_name=DejaVu Sans\nprimary_text_color=CCFFFF\n[settings]\nloop_mode=playlist_loop\n",
        "[a]\nk=Caf\xE9\n[b\tc]\n x = y \n#c\n[]\n=\n[e]\n",
        std::string("[n\0]\nk\0=\0\n", 11),
    };
    std::string dir = FreshDir("roundtrip");
    for (const auto& f : files) {
        CIniDocument first;
        first.ReadBytes(f);
        ASSERT_TRUE(first.Write(FromFsPath(dir + "x.ini")));
        CIniDocument second;
        ASSERT_TRUE(second.Read(FromFsPath(dir + "x.ini")));
        EXPECT_EQ(Dump(second), Dump(first));
        EXPECT_EQ(second.Serialize(), first.Serialize());
    }
}

TEST(IniDocument, WriteReplacesWholeOrNotAtAll) {
    std::string dir = FreshDir("atomic");
    CIniDocument doc;
    doc.AddSection(L"s")->SetValue(L"k", L"v");

    // Unwritable places fail and leave nothing behind.
    WriteFile(dir + "file", "x");
    EXPECT_FALSE(doc.Write(FromFsPath(dir + "file/x.ini")));
    std::filesystem::create_directories(dir + "adir");
    // A regular file cannot replace a directory, so this fails at the target itself, while the
    // case above fails at its parent.
    EXPECT_FALSE(doc.Write(FromFsPath(dir + "adir")));
    std::size_t entries = 0;
    for (auto& e : std::filesystem::directory_iterator(dir)) (void)e, ++entries;
    EXPECT_EQ(entries, 2u);  // "file" and "adir": no temporary left

    // The file's mode is kept, and a link stays a link to the file it names.
    WriteFile(dir + "real.ini", "old");
    ::chmod((dir + "real.ini").c_str(), 0600);
    std::filesystem::create_symlink(dir + "real.ini", dir + "link.ini");
    // Replacing the link itself would turn link.ini into a regular file and leave "old" in
    // real.ini; the checks below tell the two outcomes apart.
    ASSERT_TRUE(doc.Write(FromFsPath(dir + "link.ini")));
    EXPECT_TRUE(std::filesystem::is_symlink(dir + "link.ini"));
    EXPECT_EQ(ReadFile(dir + "real.ini"), doc.Serialize());
    struct stat st {};
    ASSERT_EQ(::stat((dir + "real.ini").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // A new file is private whatever the umask (the settings name what the user watched).
    mode_t old = ::umask(022);
    // The umask belongs to the whole process, so it is put back before an assertion can leave the
    // test. Under 022 a file created with 0666 ends as 0644, so the 0600 expected below cannot
    // come from the umask.
    bool written = doc.Write(FromFsPath(dir + "new.ini"));
    ::umask(old);
    ASSERT_TRUE(written);
    ASSERT_EQ(::stat((dir + "new.ini").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(IniDocument, BadInputReadsWithoutLosingWhatIsReadable) {
    std::string dir = FreshDir("bad");
    // Binary junk of every byte value around two good sections.
    std::mt19937 rng(12345);
    std::string junk(1 << 20, '\0');
    for (char& c : junk) c = static_cast<char>(rng() & 0xFF);
    std::string endless(3 << 20, 'x');  // a 3 MiB line without a line feed
    // The line feed after the junk puts "[keep]" at the start of a line, and the header is
    // repeated because the junk may have opened other sections. The long line has no "=" and adds
    // nothing, yet "[last]" behind it must still be found.
    const std::string file = "[keep]\nuser_key=1\n" + junk + "\n[keep]\nsecond=2\n" + endless + "\n[last]\nk=v\n" +
                             std::string("\0\xFF\n", 3);
    WriteFile(dir + "bad.ini", file);
    CIniDocument doc;
    ASSERT_TRUE(doc.Read(FromFsPath(dir + "bad.ini")));
    EXPECT_FALSE(doc.LastReadTruncated());
    ASSERT_NE(doc.FindSection(L"keep"), nullptr);
    EXPECT_EQ(doc.FindSection(L"keep")->GetValue(L"user_key"), L"1");
    EXPECT_EQ(doc.FindSection(L"keep")->GetValue(L"second"), L"2");
    ASSERT_NE(doc.FindSection(L"last"), nullptr);
    EXPECT_EQ(doc.FindSection(L"last")->GetValue(L"k"), L"v");

    // Written back, the readable keys survive and the result reads the same.
    ASSERT_TRUE(doc.Write(FromFsPath(dir + "bad.ini")));
    CIniDocument again;
    ASSERT_TRUE(again.Read(FromFsPath(dir + "bad.ini")));
    EXPECT_EQ(again.Serialize(), doc.Serialize());
    EXPECT_EQ(again.FindSection(L"keep")->GetValue(L"user_key"), L"1");
}

TEST(IniDocument, HugeFileIsReadUpToTheLimitAndSaysSo) {
    std::string dir = FreshDir("huge");
    std::string file = "[first]\nk=v\n";
    std::string filler = "[filler]\n";
    const std::string line = "padding=" + std::string(100, 'p') + "\n";
    while (file.size() + filler.size() < CIniDocument::kMaxFileBytes + (1u << 20)) filler += line;
    // The loop ends once the file is at least 1 MiB over the limit, so this section lies well
    // beyond it.
    file += filler + "[after_limit]\nk=v\n";
    WriteFile(dir + "huge.ini", file);
    CIniDocument doc;
    ASSERT_TRUE(doc.Read(FromFsPath(dir + "huge.ini")));
    EXPECT_TRUE(doc.LastReadTruncated());
    ASSERT_NE(doc.FindSection(L"first"), nullptr);
    EXPECT_EQ(doc.FindSection(L"first")->GetValue(L"k"), L"v");
    EXPECT_EQ(doc.FindSection(L"after_limit"), nullptr);
    // The filler lines share one key, so the section holds the last value read. If the limit fell
    // inside a line, a piece such as "padding=ppp" would replace the value with 3 characters; a
    // size of 100 shows that it was left out.
    for (const auto& k : doc.FindSection(L"filler")->Keys()) EXPECT_EQ(k->Value().size(), 100u);  // no cut line
}

TEST(IniDocument, ManyKeysInAnyOrder) {
    // Tens of thousands of distinct keys in descending order: every one kept, the order intact.
    std::string file = "[s]\n";
    const int n = 50000;
    // The numbers fall, but keys sort as text, where k10 comes before k2, so new keys land inside
    // the list as well as at its ends.
    for (int i = n; i > 0; --i) file += "k" + std::to_string(i) + "=" + std::to_string(i) + "\n";
    CIniDocument doc;
    doc.ReadBytes(file);
    ASSERT_NE(doc.FindSection(L"s"), nullptr);
    EXPECT_EQ(doc.FindSection(L"s")->Keys().size(), static_cast<std::size_t>(n));
    EXPECT_EQ(doc.FindSection(L"s")->GetValue(L"k12345"), L"12345");
    const auto& keys = doc.FindSection(L"s")->Keys();
    // Strictly less, so equal neighbours fail as well as a wrong order.
    for (std::size_t i = 1; i < keys.size(); ++i) ASSERT_LT(CompareNoCase(keys[i - 1]->Name(), keys[i]->Name()), 0);
}

// "font_size" and "FONTB" first differ at "_" (95) against "B". Folded to "b" (98) the underscore
// is smaller; folding to upper case would leave "B" (66) smaller and reverse the order.
TEST(IniDocument, CompareNoCase) {
    EXPECT_EQ(CompareNoCase(L"Settings", L"sETTINGS"), 0);
    EXPECT_LT(CompareNoCase(L"a", L"B"), 0);
    EXPECT_LT(CompareNoCase(L"font_size", L"FONTB"), 0);  // folds to lower case, as _wcsicmp
    EXPECT_LT(CompareNoCase(L"ab", L"abc"), 0);
    EXPECT_GT(CompareNoCase(L"b", L"A"), 0);
}

}  // namespace
