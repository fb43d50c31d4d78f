/*
 * Drives CSysLog against real files in temporary folders and judges it by the bytes read back from
 * disk. The fixture's log takes its time from a variable of the test, so line times and the names
 * of moved files can be predicted exactly, and a daily move is triggered by assigning a new time.
 * Purging compares that clock with the real modification times of files, so the purge tests set it
 * relative to the real time. The process-wide instance is tested outside the fixture and destroyed
 * within its own test.
 */
#include "CSysLog.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "Base64.h"
#include "TestEnvironment.h"

namespace fs = std::filesystem;

namespace {

// mktime reads the parts in the machine's own time zone, which is also the zone of the expected
// line times, so the expectations do not depend on where the tests run.
std::chrono::system_clock::time_point localTime(int year, int month, int day, int hour, int minute,
                                                int second) {
  std::tm parts = {};
  // tm counts years from 1900 and months from 0: year 2026, month 12 is stored as 126 and 11.
  parts.tm_year = year - 1900;
  parts.tm_mon = month - 1;
  parts.tm_mday = day;
  parts.tm_hour = hour;
  parts.tm_min = minute;
  parts.tm_sec = second;
  // -1 makes mktime work out whether daylight saving applies; the 0 left by the initialiser would
  // claim standard time and could shift a summer date by an hour.
  parts.tm_isdst = -1;
  return std::chrono::system_clock::from_time_t(std::mktime(&parts));
}

// Binary mode keeps each CR LF as it was written. A file that cannot be opened gives an empty
// string, just like an empty file.
std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream content;
  content << in.rdbuf();
  return content.str();
}

// Lines of the file without their CR LF; fails the test on a line not ended by CR LF.
std::vector<std::string> readLines(const fs::path& path) {
  const std::string content = readFile(path);
  std::vector<std::string> lines;
  // For "a\r\nb\r\n" the matches are at 1 and 4, and start ends at 6, the content's size. For
  // "a\r\nb" start stays at 3 while the size is 4, which the check after the loop reports.
  size_t start = 0;
  for (size_t end; (end = content.find("\r\n", start)) != std::string::npos; start = end + 2)
    lines.push_back(content.substr(start, end - start));
  EXPECT_EQ(start, content.size()) << "text after the last CR LF in " << path;
  return lines;
}

std::vector<std::string> filesIn(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  // directory_iterator gives no fixed order, so the names are sorted to be comparable with a
  // literal list.
  std::sort(names.begin(), names.end());
  return names;
}

// A log with its own folder and a clock the test sets.
class CSysLogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The lambda reads now afresh on each call, so a test moves the log's time by assigning to
    // now.
    log.SetClock([this] { return now; });
  }
  bool init(int level, int keepDays = 0) { return log.Init(level, keepDays, path.c_str(), 1) == 1; }

  kc::testing::TempDir dir;
  fs::path folder = dir / "deep/ANALYSIS";
  std::string path = (folder / "_ENGINE_ANALYSIS.0").string();
  std::chrono::system_clock::time_point now = localTime(2026, 12, 8, 2, 3, 45);
  // Declared last, so it is destroyed first: its destructor moves the file aside while now, which
  // the clock reads, and the folder's owner still exist.
  CSysLog log;
};

TEST_F(CSysLogTest, InitCreatesTheFoldersAndAPrivateFile) {
  ASSERT_TRUE(init(4));
  struct stat status;
  ASSERT_EQ(stat(path.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0600u);
  EXPECT_EQ(log.GetLogDirectory(), folder.string());

  // A regular file stands where a folder is needed, so the path cannot be created and Init has to
  // return 0. Logging afterwards must be harmless.
  std::ofstream(dir / "a-file") << "x";
  CSysLog unopenable;
  EXPECT_EQ(unopenable.Init(4, 0, (dir / "a-file/x.log").c_str(), 0), 0);
  unopenable.SysLog(4, "dropped");
  // 1024 characters and their terminator do not fit in kDirectorySize bytes.
  EXPECT_EQ(unopenable.Init(4, 0, std::string(1024, 'x').c_str(), 0), 0);
}

TEST_F(CSysLogTest, WritesLinesUpToTheConfiguredLevelWithTheirLevelWords) {
  ASSERT_TRUE(init(4));
  // A smaller number is more severe. With level 4 configured, 5 and 6 are dropped, while 0 passes
  // the limit but has no level word.
  for (int level : {0, 1, 2, 3, 4, 5, 6}) log.SysLog(level, "level %d says %s", level, "hi");
  EXPECT_EQ(readLines(path), (std::vector<std::string>{
                                 "2026-12-08 02:03:45 : level 0 says hi",
                                 "2026-12-08 02:03:45 FATAL: level 1 says hi",
                                 "2026-12-08 02:03:45 ERROR: level 2 says hi",
                                 "2026-12-08 02:03:45 WARN : level 3 says hi",
                                 "2026-12-08 02:03:45 INFO : level 4 says hi",
                             }));
}

TEST_F(CSysLogTest, EncodedLinesDecodeToTheWholePlainLine) {
  ASSERT_TRUE(init(5));
  log.SysLog(4, 1, "request %d: %s", 7, "Open \xe6\x97\xa5.txt");
  log.SysLog(5, 0, "plain %s", "again");
  // Only the message counts towards the cut: 4095 of the 5000 characters survive, and the time and
  // level come on top of them.
  const std::string longText(5000, 'x');
  log.SysLog(2, 1, "%s", longText.c_str());

  const auto lines = readLines(path);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(base64_decode(lines[0]), "2026-12-08 02:03:45 INFO : request 7: Open \xe6\x97\xa5.txt");
  EXPECT_EQ(lines[1], "2026-12-08 02:03:45 DEBUG: plain again");
  // The formatted text is cut at its 4096-byte buffer.
  EXPECT_EQ(base64_decode(lines[2]), "2026-12-08 02:03:45 ERROR: " + longText.substr(0, 4095));
}

TEST_F(CSysLogTest, LinesFromManyThreadsStayWhole) {
  ASSERT_TRUE(init(4));
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([this, t] {
      for (int i = 0; i < 500; ++i) log.SysLog(4, "thread %d line %d", t, i);
    });
  for (auto& thread : threads) thread.join();
  const auto lines = readLines(path);
  EXPECT_EQ(lines.size(), 2000u);
  // rfind with position 0 can match only at the start, so this is a prefix test. The order of
  // lines between threads is not fixed, hence only the count, 4 * 500, and the prefix are checked.
  for (const auto& line : lines) ASSERT_EQ(line.rfind("2026-12-08 02:03:45 INFO : thread ", 0), 0u) << line;
}

TEST_F(CSysLogTest, WithAFlushDelayQuietLinesWaitAndAWarningTakesThemOutAtOnce) {
  ASSERT_TRUE(init(5));
  // An hour is far longer than the test, so the flushing thread's timer cannot be what writes the
  // lines.
  log.SetFlushDelay(std::chrono::hours(1));
  log.SysLog(4, "first");
  log.SysLog(5, 1, "second");
  EXPECT_EQ(readFile(path), "");

  log.SysLog(3, "careful");
  const auto lines = readLines(path);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "2026-12-08 02:03:45 INFO : first");
  EXPECT_EQ(base64_decode(lines[1]), "2026-12-08 02:03:45 DEBUG: second");
  EXPECT_EQ(lines[2], "2026-12-08 02:03:45 WARN : careful");

  log.SysLog(4, "after");
  log.Flush();
  EXPECT_EQ(readLines(path).back(), "2026-12-08 02:03:45 INFO : after");
}

TEST_F(CSysLogTest, TheFlushingThreadWritesAWaitingLineOut) {
  ASSERT_TRUE(init(4));
  log.SetFlushDelay(std::chrono::milliseconds(20));
  log.SysLog(4, "waiting");
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // Neither a WARN line nor Flush follows, so the text can only arrive through the flushing
  // thread. The limit of 10 seconds leaves room for a slow machine, and the loop ends as soon as
  // text appears.
  while (readFile(path).empty() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(readLines(path), std::vector<std::string>{"2026-12-08 02:03:45 INFO : waiting"});
}

TEST(CSysLogInstance, WriteEncodedLogWritesAnInfoLineOfTheInstance) {
  kc::testing::TempHome home;
  const std::string path = (home.path() / "ANALYSIS/_API_ANALYSIS.0").string();
  ASSERT_EQ(CSysLog::Instance()->Init(4, 2, path.c_str(), 1), 1);
  CSysLog::Instance()->SetClock([] { return localTime(2026, 1, 2, 3, 4, 5); });
  WriteEncodedLog("VentrixAPI Start..");
  // A null format must add no line; the count of 1 below covers this call and the change of backup
  // mode as well.
  WriteEncodedLog(nullptr);
  CSysLog::Instance()->SetLogBackupMode(CSysLog::BACKUP_SIZE, 0, 10);

  const auto lines = readLines(path);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(base64_decode(lines[0]), "2026-01-02 03:04:05 INFO : VentrixAPI Start..");
  CSysLog::ResetInstance();
  // Destroying the instance moves the file aside, named by the last line's time.
  EXPECT_TRUE(fs::exists(path + "_20260102030405"));
  // file_size throws when the file is missing, so this also checks that an empty live file is left
  // in place.
  EXPECT_EQ(fs::file_size(path), 0u);
}

TEST_F(CSysLogTest, SizeRotationLooksAtTheSizeEvery5001LinesAndStartsTheNewFileWithThatLine) {
  ASSERT_TRUE(init(4));
  log.SetLogBackupMode(CSysLog::BACKUP_SIZE, 0, 1);  // 1,024,000 bytes
  log.SetLogBackupMode(CSysLog::BACKUP_SIZE, 0, 0);  // keeps that limit
  // Each line of this text takes 229 bytes: 27 for time and level, 200 of text and 2 for CR LF.
  // 5000 of them come to 1,145,000 bytes, past the limit of 1,024,000 but well below the default
  // of 10,240,000.
  const std::string text(200, 'a');

  // Under the limit at the look: nothing moves, and the next look is 5001 lines later.
  for (int i = 0; i < 5001; ++i) log.SysLog(4, "%d", i);
  EXPECT_EQ(filesIn(folder).size(), 1u);

  // These lines bring the counter to 5000 again, one short of the next look, so the file may be
  // oversized and still stay in place.
  for (int i = 0; i < 5000; ++i) log.SysLog(4, "%s", text.c_str());  // now far past the limit
  EXPECT_EQ(filesIn(folder).size(), 1u);
  // The moved file is named by the time of the line that triggers the move, not by that of the
  // last line in it.
  now = localTime(2026, 12, 8, 23, 59, 58);
  log.SysLog(4, "first line of the new file");
  log.SysLog(4, "second");

  EXPECT_EQ(filesIn(folder),
            (std::vector<std::string>{"_ENGINE_ANALYSIS.0", "_ENGINE_ANALYSIS.0_20261208235958"}));
  EXPECT_EQ(readLines(path + "_20261208235958").size(), 10001u);
  EXPECT_EQ(readLines(path),
            (std::vector<std::string>{"2026-12-08 23:59:58 INFO : first line of the new file",
                                      "2026-12-08 23:59:58 INFO : second"}));
}

TEST_F(CSysLogTest, DailyRotationComesOnceADayAtTheHour) {
  ASSERT_TRUE(init(4));
  // Hour 3 has already passed when the mode is set at 10:00, so this day counts as done and the
  // first move is due on the 9th at 03:00:00.
  now = localTime(2026, 12, 8, 10, 0, 0);
  log.SetLogBackupMode(CSysLog::BACKUP_DAILY, 3, 0);
  log.SysLog(4, "same day, after the hour");

  now = localTime(2026, 12, 9, 2, 59, 59);
  log.SysLog(4, "next day, before the hour");
  EXPECT_EQ(filesIn(folder).size(), 1u);

  now = localTime(2026, 12, 9, 3, 0, 0);
  log.SysLog(4, "at the hour");
  now = localTime(2026, 12, 9, 3, 30, 0);
  log.SysLog(4, "later that day");
  EXPECT_EQ(filesIn(folder),
            (std::vector<std::string>{"_ENGINE_ANALYSIS.0", "_ENGINE_ANALYSIS.0_20261209030000"}));

  const auto moved = readLines(path + "_20261209030000");
  ASSERT_EQ(moved.size(), 3u);
  // Setting the daily mode logs an encoded line of its own, which makes three lines in the moved
  // file with the two plain ones.
  EXPECT_EQ(base64_decode(moved[0]), "2026-12-08 10:00:00 INFO : Set Daily Backup : 3");
  EXPECT_EQ(readLines(path), (std::vector<std::string>{"2026-12-09 03:00:00 INFO : at the hour",
                                                       "2026-12-09 03:30:00 INFO : later that day"}));

  // An hour outside 0..23 turns the daily move off.
  log.SetLogBackupMode(CSysLog::BACKUP_DAILY, 24, 0);
  // With hour 3 still in force, this time on a new day would cause a move.
  now = localTime(2026, 12, 10, 5, 0, 0);
  log.SysLog(4, "no move");
  EXPECT_EQ(filesIn(folder).size(), 2u);
  EXPECT_EQ(base64_decode(readLines(path)[2]), "2026-12-09 03:30:00 INFO : Set Daily Backup : -1");
}

TEST_F(CSysLogTest, AMoveNeverOverwritesAnEarlierMovedFile) {
  // Held by pointer so that the test can choose when the destructor, and with it the move, runs.
  auto moving = std::make_unique<CSysLog>();
  moving->SetClock([this] { return now; });
  ASSERT_EQ(moving->Init(4, 0, path.c_str(), 1), 1);
  moving->SysLog(4, "stays in the live file");
  std::ofstream(path + "_20261208020345") << "moved earlier";

  moving.reset();  // moves the file aside under the last line's time, which is taken

  EXPECT_EQ(readFile(path + "_20261208020345"), "moved earlier");
  EXPECT_EQ(readLines(path), std::vector<std::string>{"2026-12-08 02:03:45 INFO : stays in the live file"});
}

TEST_F(CSysLogTest, PurgeDeletesOnlyFilesOlderThanTheKeptDays) {
  fs::create_directories(folder / "subfolder");
  const char* const others[] = {"_API_ANALYSIS.0", "_API_ANALYSIS.0_20261101000000", "notes.txt"};
  for (const char* name : others) std::ofstream(folder / name) << name;
  const auto real = std::chrono::system_clock::now();

  // The cases share one set of files, so the one that deletes them has to come last. Two kept days
  // are 48 hours, which 47 and 49 hours enclose.
  const struct {
    int keepDays;
    std::chrono::hours ahead;
    bool deleted;
  } cases[] = {
      {0, std::chrono::hours(24 * 365), false},  // purge off
      {2, std::chrono::hours(47), false},        // younger than two days
      {2, std::chrono::hours(49), true},
  };
  for (const auto& c : cases) {
    CSysLog purging;
    purging.SetClock([&] { return real + c.ahead; });
    ASSERT_EQ(purging.Init(4, c.keepDays, path.c_str(), 0), 1);
    for (const char* name : others)
      EXPECT_EQ(fs::exists(folder / name), !c.deleted) << name << ' ' << c.keepDays << ' ' << c.ahead.count();
    EXPECT_TRUE(fs::is_directory(folder / "subfolder"));
    EXPECT_TRUE(fs::exists(path));
  }
}

TEST_F(CSysLogTest, PurgeRunsAfterEachMove) {
  ASSERT_TRUE(log.Init(4, 2, path.c_str(), 1));
  // Created after Init, so the purge done by Init cannot be what removes it.
  std::ofstream(folder / "old.log") << "x";
  now = std::chrono::system_clock::now() + std::chrono::hours(72);
  // Hour 0 has passed at any time of day, so today counts as done and the move waits for the next
  // day, which the added 24 hours bring.
  log.SetLogBackupMode(CSysLog::BACKUP_DAILY, 0, 0);
  now += std::chrono::hours(24);
  log.SysLog(4, "moves and purges");
  EXPECT_FALSE(fs::exists(folder / "old.log"));
  // The moved file is older than two days by this clock too; the live file stays.
  EXPECT_EQ(filesIn(folder), std::vector<std::string>{"_ENGINE_ANALYSIS.0"});
}

TEST_F(CSysLogTest, PacketDumpWritesFixedWidthRows) {
  ASSERT_TRUE(init(4));
  // The length is passed because the data holds a zero byte. Bytes 00 and 1f show as dots in the
  // text column, while ff is kept as it is.
  log.PacketDump("AB\0\xff\x1f", 5, 16);
  log.PacketDump("ABCDEF", 6, 4);
  log.PacketDump("ignored", 0, 16);
  log.PacketDump("ignored", 7, 35);
  const auto lines = readLines(path);
  ASSERT_EQ(lines.size(), 3u);
  // 7 for the row number, 16 * 3 for the hex, 2 spaces, 16 for the text and 2 more spaces give 75,
  // however few bytes the row holds.
  EXPECT_EQ(lines[0].size(), 75u);
  EXPECT_EQ(lines[0],
            "[   0] 41 42 00 ff 1f " + std::string(33, ' ') + "  AB.\xff." + std::string(11, ' ') + "  ");
  EXPECT_EQ(lines[1], "[   0] 41 42-43 44   ABCD  ");
  // The bracket holds the row number, not the byte offset: this row starts at byte 4. The two
  // dumps with length 0 and with 35 bytes per row add nothing.
  EXPECT_EQ(lines[2], "[   1] 45 46-        EF    ");
}

TEST_F(CSysLogTest, ConvertsBetweenUtf8AndUtf16AndGivesEmptyTextOnError) {
  // The characters take 1, 2, 3 and 4 bytes in UTF-8; the last needs a surrogate pair in UTF-16.
  EXPECT_EQ(log.a2w("a\xc3\xa9\xe6\x97\xa5\xf0\x9f\x98\x80"), u"a\u00e9\u65e5\U0001F600");
  EXPECT_EQ(log.w2a(u"a\u00e9\u65e5\U0001F600"), "a\xc3\xa9\xe6\x97\xa5\xf0\x9f\x98\x80");
  // The lead byte c3 lacks its second byte, and the valid "ok" before it is given up too.
  EXPECT_EQ(log.a2w("ok\xc3"), u"");
  // Half a surrogate pair cannot be written as an escape in a literal, so the string is built from
  // the number.
  EXPECT_EQ(log.w2a(std::u16string(1, char16_t(0xD800))), "");
}

}  // namespace
