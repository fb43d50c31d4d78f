/*
 * Writes the process's log: lines past the set level are dropped, the others get a time and a
 * level word and are appended to one file, plain or as base64. A line may first cause a backup,
 * which renames the file with a time suffix, opens a new one and clears old files from the folder.
 * Flushing happens at once or is left to a thread that gathers lines. SysLog takes m_mutex when
 * Init asked for it; _WriteLogV and its helpers do no locking of their own. A failed write leads
 * to a reopen of the same path.
 */
#include "CSysLog.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <memory>

#include "Base64.h"
#include "Utf16.h"

namespace {

std::mutex g_instanceMutex;
std::unique_ptr<CSysLog> g_instance;

const char* levelWord(int level) {
  static const char* const kWords[] = {"FATAL", "ERROR", "WARN ", "INFO ", "DEBUG"};
  return level >= 1 && level <= 5 ? kWords[level - 1] : "";
}

// Moves from to to unless `to` exists already: two moves within one second must not overwrite
// the log moved first. Falls back to a plain rename where the file system cannot refuse.
bool renameWithoutReplacing(const char* from, const char* to) {
  if (renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) return true;
  // These two mean the flag or the call is not supported; any other error, such as an existing
  // target, is final.
  if (errno != EINVAL && errno != ENOSYS) return false;
  struct stat existing;
  if (lstat(to, &existing) == 0) return false;
  return std::rename(from, to) == 0;
}

}  // namespace

CSysLog* CSysLog::Instance() {
  std::lock_guard<std::mutex> lock(g_instanceMutex);
  if (!g_instance) g_instance = std::make_unique<CSysLog>();
  return g_instance.get();
}

void CSysLog::ResetInstance() {
  std::lock_guard<std::mutex> lock(g_instanceMutex);
  g_instance.reset();
}

CSysLog::CSysLog() : m_clock([] { return std::chrono::system_clock::now(); }) {}

// The flusher goes first because it uses m_file. The backup then names the moved file after the
// last time taken and opens a new one, so after a successful move an empty log stays at the path.
CSysLog::~CSysLog() {
  _StopFlusher();
  if (!m_file) return;
  _LogAutoBackUp();
  _CloseFile();
}

void CSysLog::SetClock(Clock clock) { m_clock = std::move(clock); }

int CSysLog::Init(int level, int keepDays, const char* path, int useMutex) {
  m_level = level;
  m_keepDays = keepDays;
  m_useMutex = useMutex;
  _GetLocalTime();  // names the file moved aside at destruction when no line follows
  if (!path || std::strlen(path) >= kDirectorySize) return 0;
  _CreateDirectory(path);
  if (m_keepDays > 0) _OldLogDelete();
  return _OpenFile(path);
}

void CSysLog::SetLogBackupMode(int mode, int hour, int size) {
  m_backupMode = mode;
  _GetLocalTime();
  if (mode == BACKUP_SIZE) {
    // The unit is 1,024,000 bytes: a size of 5 gives 5,120,000. Zero or less keeps the former
    // limit.
    if (size > 0) m_sizeLimit = long(size) * 1024000L;
  } else if (mode == BACKUP_DAILY) {
    if (hour < 0 || hour > 23) {
      m_dailyHour = -1;
      m_lastBackupDay = -1;
    } else {
      m_dailyHour = hour;
      // Today counts as done, so with hour 3 set on the 10th at 01:00 the first backup comes on
      // the 11th, from 03:00 on.
      m_lastBackupDay = m_now.tm_mday;
    }
    if (m_file) SysLog(LOG_INFO, 1, "Set Daily Backup : %d", m_dailyHour);
  }
}

void CSysLog::SetFlushDelay(std::chrono::milliseconds delay) {
  if (!m_useMutex) return;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_flushDelay = delay;
    _FlushWaiting();
  }
  // Outside the lock, as _StopFlusher takes m_mutex itself and joins a thread that needs it.
  if (delay.count() == 0)
    _StopFlusher();
  else if (!m_flusher.joinable())
    m_flusher = std::thread([this] { _RunFlusher(); });
}

void CSysLog::_StopFlusher() {
  if (!m_flusher.joinable()) return;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_stopFlushing = true;
  }
  m_flushWanted.notify_all();
  m_flusher.join();
  // Cleared so that a later SetFlushDelay can start a new flusher; the flush takes lines written
  // since the old one ended.
  std::lock_guard<std::mutex> lock(m_mutex);
  m_stopFlushing = false;
  _FlushWaiting();
}

void CSysLog::Flush() {
  std::lock_guard<std::mutex> lock(m_mutex);
  _FlushWaiting();
}

void CSysLog::SysLog(int level, const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::unique_lock<std::mutex> lock(m_mutex, std::defer_lock);
  if (m_useMutex) lock.lock();
  _WriteLogV(level, 0, format, args);
  va_end(args);
}

void CSysLog::SysLog(int level, int encode, const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::unique_lock<std::mutex> lock(m_mutex, std::defer_lock);
  if (m_useMutex) lock.lock();
  _WriteLogV(level, encode, format, args);
  va_end(args);
}

void CSysLog::_WriteLogV(int level, int encode, const char* format, va_list args) {
  if (level > m_level || !format) return;
  // A stream lost to a failed reopen is tried again rather than leaving the log silent for good.
  if (!m_file && (m_path.empty() || !_OpenFile(nullptr))) return;
  const char* word = levelWord(level);
  _GetLocalTime();

  // The check costs a flush and an fstat, so it is made on the line after kLinesBetweenSizeChecks
  // unchecked ones; the file can pass the limit by what is written in between.
  if (m_backupMode == BACKUP_SIZE && m_lineCounter++ >= kLinesBetweenSizeChecks) {
    m_lineCounter = 0;
    if (_GetFileSize() >= m_sizeLimit) _LogAutoBackUp();
  } else if (m_backupMode == BACKUP_DAILY && m_dailyHour != -1 && m_lastBackupDay != m_now.tm_mday &&
             m_dailyHour <= m_now.tm_hour) {
    // The first line from that hour on does it: with hour 3, a line at 02:59 leaves the file alone
    // and a next one at 09:00 moves it.
    _LogAutoBackUp();
  }
  if (!m_file) return;

  std::snprintf(m_timeText, sizeof m_timeText, "%d-%02d-%02d %02d:%02d:%02d", m_now.tm_year + 1900,
                m_now.tm_mon + 1, m_now.tm_mday, m_now.tm_hour, m_now.tm_min, m_now.tm_sec);

  int written;
  if (encode == 1) {
    char text[kTextBufferSize] = {};
    std::vsnprintf(text, sizeof text, format, args);
    char line[kLineBufferSize] = {};
    std::snprintf(line, sizeof line, "%s %s: %s", m_timeText, word, text);
    // The time and level are encoded with the text, but the line end added below stays plain, so
    // each line can be decoded alone.
    written = std::fprintf(
        m_file, "%s",
        base64_encode(reinterpret_cast<const unsigned char*>(line), unsigned(std::strlen(line))).c_str());
  } else {
    if (std::fprintf(m_file, "%s %s: ", m_timeText, word) < 0) {
      _OpenFile(nullptr);
      return;
    }
    written = std::vfprintf(m_file, format, args);
  }
  // Evaluated left to right, so the flush is tried only after both writes worked. The reopen does
  // not write the failed line again.
  if (written < 0 || std::fputs("\r\n", m_file) < 0 || !_FlushOrDefer(level)) _OpenFile(nullptr);
}

bool CSysLog::_FlushOrDefer(int level) {
  if (m_flushDelay.count() == 0 || level <= LOG_WARN) {
    m_unflushed = false;
    return std::fflush(m_file) == 0;
  }
  if (!m_unflushed) {
    m_unflushed = true;
    m_flushWanted.notify_one();
  }
  return true;
}

void CSysLog::_FlushWaiting() {
  if (!m_unflushed) return;
  m_unflushed = false;
  if (m_file && std::fflush(m_file) != 0) _OpenFile(nullptr);
}

void CSysLog::_RunFlusher() {
  std::unique_lock<std::mutex> lock(m_mutex);
  while (!m_stopFlushing) {
    // Both waits release the lock, so writers go on meanwhile. With a delay of 200 ms, lines at 0,
    // 50 and 150 ms share one flush at about 200; a stop cuts the delay short but still flushes.
    m_flushWanted.wait(lock, [this] { return m_stopFlushing || m_unflushed; });
    // Lines that follow within the delay go out with this one.
    m_flushWanted.wait_for(lock, m_flushDelay, [this] { return m_stopFlushing; });
    _FlushWaiting();
  }
}

void CSysLog::_LogAutoBackUp() {
  // fclose releases the stream even when it fails; the file then keeps its name.
  const bool closed = std::fclose(m_file) == 0;
  m_file = nullptr;
  if (closed) {
    char suffix[32];
    std::snprintf(suffix, sizeof suffix, "_%d%02d%02d%02d%02d%02d", m_now.tm_year + 1900, m_now.tm_mon + 1,
                  m_now.tm_mday, m_now.tm_hour, m_now.tm_min, m_now.tm_sec);
    // The day is noted only after a successful move, so a failed daily backup is tried again on
    // the next line.
    if (renameWithoutReplacing(m_path.c_str(), (m_path + suffix).c_str())) m_lastBackupDay = m_now.tm_mday;
  }
  _OpenFile(nullptr);
  if (closed && m_keepDays > 0) _OldLogDelete();
}

// Deletes every file of the log folder but the live log whose status changed before the same
// clock time keepDays calendar days ago.
void CSysLog::_OldLogDelete() {
  const std::time_t now = std::chrono::system_clock::to_time_t(m_clock());
  std::tm cutoffTime;
  localtime_r(&now, &cutoffTime);
  // mktime carries a day below 1 into the month before: 3 January less 7 days is day -4, which
  // becomes 27 December. A tm_isdst of -1 lets it work out summer time for that day.
  cutoffTime.tm_mday -= m_keepDays;
  cutoffTime.tm_isdst = -1;
  const std::time_t cutoff = std::mktime(&cutoffTime);

  DIR* directory = opendir(m_logDirectory);
  if (!directory) return;
  while (const dirent* entry = readdir(directory)) {
    if (!std::strcmp(entry->d_name, ".") || !std::strcmp(entry->d_name, "..")) continue;
    const std::string name = std::string(m_logDirectory) + "/" + entry->d_name;
    if (name == m_path) continue;  // the file being written
    struct stat status;
    if (lstat(name.c_str(), &status) == 0 && !S_ISDIR(status.st_mode) && status.st_ctime < cutoff)
      unlink(name.c_str());
  }
  closedir(directory);
}

// Creates each folder of the path (mode 0755) and keeps the last one as the log folder.
void CSysLog::_CreateDirectory(const char* path) {
  char copied[kDirectorySize] = {};
  // For /var/log/app.log this makes /var and /var/log and keeps /var/log. The result of mkdir is
  // not looked at, since the folder may exist already; a real failure shows when the file is
  // opened.
  for (int i = 0; path[i] && i < kDirectorySize - 1; ++i) {
    if (path[i] == '/' && i > 0) {
      mkdir(copied, 0755);
      std::memcpy(m_logDirectory, copied, size_t(i) + 1);
    }
    copied[i] = path[i];
  }
}

// A null path reopens the one in use. On failure m_file stays null, and the next line tries again.
int CSysLog::_OpenFile(const char* path) {
  if (path) m_path = path;
  if (m_path.empty()) return 0;
  _CloseFile();
  const int fd = open(m_path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return 0;
  m_file = fdopen(fd, "ab");
  if (!m_file) {
    close(fd);
    return 0;
  }
  // Room for the lines that wait for the flushing thread, so that they seldom go out before it.
  std::setvbuf(m_file, nullptr, _IOFBF, kStreamBufferSize);
  std::fseek(m_file, 0, SEEK_END);
  return 1;
}

void CSysLog::_CloseFile() {
  if (!m_file) return;
  std::fclose(m_file);
  m_file = nullptr;
}

long CSysLog::_GetFileSize() {
  struct stat status;
  if (std::fflush(m_file) != 0 || fstat(fileno(m_file), &status) != 0) return -1;
  return long(status.st_size);
}

void CSysLog::_GetLocalTime() {
  const std::time_t now = std::chrono::system_clock::to_time_t(m_clock());
  localtime_r(&now, &m_now);
}

int CSysLog::PacketDump(const char* data, int length, int bytesPerRow) {
  if (m_level < 1 || length < 1 || !data || bytesPerRow < 1 || bytesPerRow > kMaxDumpBytesPerRow) return 0;
  std::unique_lock<std::mutex> lock(m_mutex, std::defer_lock);
  if (m_useMutex) lock.lock();
  if (!m_file) return 0;

  const int n = bytesPerRow;
  // With 16 bytes per row a line has 75 characters before its line end: the number in 0 to 6, hex
  // from 7, text from 57 (3 * 16 + 9). It starts as spaces, so a short last row keeps its text in
  // the same column.
  for (int row = 0; row * n < length; ++row) {
    std::string line(size_t(4 * n + 11), ' ');
    char number[16];
    std::snprintf(number, sizeof number, "[%4d] ", row % 10000);
    line.replace(0, 7, number);
    for (int i = 0; i < n && row * n + i < length; ++i) {
      const unsigned char byte = static_cast<unsigned char>(data[row * n + i]);
      char digits[3];
      std::snprintf(digits, sizeof digits, "%02x", byte);
      line.replace(size_t(7 + 3 * i), 2, digits);
      if (i == n / 2 - 1) line[size_t(7 + 3 * i + 2)] = '-';
      line[size_t(3 * n + 9 + i)] = byte < 32 ? '.' : char(byte);
    }
    line += "\r\n";
    std::fwrite(line.data(), 1, line.size(), m_file);
  }
  std::fflush(m_file);
  return 0;
}

std::u16string CSysLog::a2w(const std::string& text) {
  std::u16string out;
  std::string error;
  return utf16::FromUtf8(text, out, error) ? out : std::u16string();
}

std::string CSysLog::w2a(const std::u16string& text) {
  std::string out;
  std::string error;
  return utf16::ToUtf8(text, out, error) ? out : std::string();
}

void WriteEncodedLog(const char* format, ...) {
  if (!format) return;
  char text[4096];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  // Passed through %s, since the finished text may hold percent signs that must not be read as a
  // format again.
  CSysLog::Instance()->SysLog(CSysLog::LOG_INFO, 1, "%s", text);
}
