// The application log: one plain text file of time-stamped lines per process, written by every part
// of the service application through its own `log_App` handle.
//
// Ownership: the open file (Log_File) lives in one process-wide slot. The first Log ever constructed
// opens it; every later construction, whatever its arguments, attaches to the same file. The file stays
// open until the process ends.
//
// Threads: any thread may write through any handle. Each entry is written and flushed under one
// process-wide lock, so entries from different threads never interleave inside a line.
//
// Line layouts (ctime = local time as "Tue Dec 15 04:00:29 2026", 24 characters):
//   write(text)    ctime " " text "\n"
//   put(text)      ctime " " text            (nothing at all when text is empty)
//   checkpt(text)  ctime " " ctime ": " text "\n"
#pragma once

#include <string>
#include <string_view>

#include "base/failure.h"

namespace domivo::applog {

class Log {
 public:
  // The built-in defaults of the configuration (logPath, log): the handle class comes into existence
  // before the configuration file is read, so the file's values never move the log.
  Log();
  // Opens the shared file when none is open yet:
  //  - fPath, or the working directory when fPath is not an existing directory;
  //  - fName when a file of that name exists there, else "log.txt";
  //  - an existing file of more than 65536 bytes is emptied, a smaller one appended to.
  // Throws IOError when the file cannot be opened. When a file is already open, only attaches.
  Log(const std::string& fPath, const std::string& fName);

  // Append one entry and flush at once. Write errors throw IOError.
  void write(std::string_view text = "");
  void put(std::string_view text = "");
  void checkpt(std::string_view text = "");
  // A failure sink that writes each line to this log.
  FailureSink sink() {
    return [this](const std::string& line) { write(line); };
  }

  // Identity number of the shared open file: the same for every handle.
  long get_id() const;

  // The full path of the shared open file.
  std::string path() const;

  // Closes the shared file and empties the slot, so the next construction opens anew. Only for
  // tests: handles alive at that moment must not be used again until a new Log has been built.
  static void closeForTesting();
};

}  // namespace domivo::applog
