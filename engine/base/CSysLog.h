// The log file of an engine-side library. Each engine-side shared library holds its own
// process-wide instance (the base library is linked with hidden symbols).
//
// A line is "<yyyy-mm-dd hh:mm:ss> <LEVEL>: <text>\r\n", or the same text Base64-encoded as a
// whole followed by a plain "\r\n". The file is moved aside under "<path>_YYYYMMDDhhmmss" when it
// has grown past a size limit (looked at every 5000 lines) or once a day at a chosen hour, and
// files of the log folder older than the kept days are deleted. The log folder must hold nothing
// but logs: the purge deletes any old file in it.
//
// Each line is written out at once, unless a flush delay is set: then INFO and DEBUG lines wait
// in the stream's buffer for at most that delay and a thread of the log's own writes them out
// together, so that a thread logging every request does not wait for a file write each time. A
// WARN, ERROR or FATAL line is written out at once, with every line before it.
//
// Thread safety: with locking on, SysLog, WriteEncodedLog and Flush may be called from any thread.
// Init and SetLogBackupMode run before other threads log; PacketDump takes no lock.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

class CSysLog {
 public:
  enum Level { LOG_FATAL = 1, LOG_ERROR = 2, LOG_WARN = 3, LOG_INFO = 4, LOG_DEBUG = 5 };
  enum BackupMode { BACKUP_NONE = 0, BACKUP_DAILY = 1, BACKUP_SIZE = 2 };
  using Clock = std::function<std::chrono::system_clock::time_point()>;
  // The flush delay of the engine's and the client API library's logs, which trace every request.
  static constexpr std::chrono::milliseconds kLibraryFlushDelay{100};

  static CSysLog* Instance();
  // Destroys the instance (moving its file aside as at process exit); the next Instance()
  // makes a fresh one. For tests.
  static void ResetInstance();

  CSysLog();
  virtual ~CSysLog();
  CSysLog(const CSysLog&) = delete;
  CSysLog& operator=(const CSysLog&) = delete;

  // Creates the folders of path, purges old files when keepDays > 0, opens the file (mode 0600).
  // Returns 1 when the file is open, 0 otherwise.
  int Init(int level, int keepDays, const char* path, int useMutex);
  // mode 2: size limit = size * 1,024,000 bytes when size > 0. mode 1: daily at hour (an hour
  // outside 0..23 turns it off). Other modes only store the mode.
  void SetLogBackupMode(int mode, int hour, int size);
  // Lets INFO and DEBUG lines wait up to delay before they are written out. 0 writes out what
  // waits and ends the flushing thread, so that a stopped library leaves no thread running. Takes
  // effect only with locking on; called from one thread at a time.
  void SetFlushDelay(std::chrono::milliseconds delay);
  // Writes out the lines still waiting.
  void Flush();

  void SysLog(int level, const char* format, ...) __attribute__((format(printf, 3, 4)));
  // encode 1 writes the whole line Base64-encoded.
  void SysLog(int level, int encode, const char* format, ...) __attribute__((format(printf, 4, 5)));
  // Hex dump in rows of bytesPerRow (1 to 34) bytes, without time or level. Returns 0.
  int PacketDump(const char* data, int length, int bytesPerRow);

  // UTF-8 <-> UTF-16; an empty string when the text does not convert.
  std::u16string a2w(const std::string& text);
  std::string w2a(const std::u16string& text);

  // The wall clock that line times, rotation and purge read. For tests.
  void SetClock(Clock clock);
  int GetLevel() const { return m_level; }
  const char* GetLogDirectory() const { return m_logDirectory; }

 private:
  static constexpr int kDirectorySize = 1024;
  static constexpr int kTextBufferSize = 4096;
  static constexpr int kLineBufferSize = 8192;
  static constexpr std::size_t kStreamBufferSize = 64 * 1024;
  static constexpr int kLinesBetweenSizeChecks = 5000;
  static constexpr int kMaxDumpBytesPerRow = 34;

  void _WriteLogV(int level, int encode, const char* format, va_list args)
      __attribute__((format(printf, 4, 0)));
  void _LogAutoBackUp();
  void _OldLogDelete();
  void _CreateDirectory(const char* path);
  int _OpenFile(const char* path);
  long _GetFileSize();
  void _GetLocalTime();
  void _CloseFile();
  // After a line: writes it out, or leaves it to the flushing thread. False when the write failed.
  bool _FlushOrDefer(int level);
  void _FlushWaiting();
  void _RunFlusher();
  void _StopFlusher();

  FILE* m_file = nullptr;
  int m_level = 2;
  std::string m_path;
  char m_timeText[80] = {};
  int m_lastBackupDay = -1;
  int m_dailyHour = -1;
  int m_useMutex = 0;
  int m_keepDays = 7;
  char m_logDirectory[kDirectorySize] = {};
  int m_lineCounter = 0;
  long m_sizeLimit = 10240000;
  int m_backupMode = BACKUP_NONE;
  std::tm m_now = {};
  std::mutex m_mutex;
  Clock m_clock;
  std::chrono::milliseconds m_flushDelay{0};
  bool m_unflushed = false;     // guarded by m_mutex
  bool m_stopFlushing = false;  // guarded by m_mutex
  std::condition_variable m_flushWanted;
  std::thread m_flusher;
};

// Writes the formatted text (at most 4095 bytes) as an encoded INFO line of the instance.
void WriteEncodedLog(const char* format, ...) __attribute__((format(printf, 1, 2)));
