#pragma once

#include <optional>
#include <string>
#include <variant>

#include "parallel/background_worker.hpp"
#include "parallel/job_count.hpp"
#include "toll_file/toll_file.hpp"

// A toll file read on a thread of its own while the run does other work (loads the prices).
class BackgroundTollFile {
 public:
  // Starts reading the toll file at `path` as `load_toll_file` does, with the threads of `jobs`.
  // With one thread it is read only when it is taken, on the calling thread.
  BackgroundTollFile(std::string path, JobCount jobs);
  BackgroundTollFile(const BackgroundTollFile&) = delete;
  BackgroundTollFile& operator=(const BackgroundTollFile&) = delete;
  // Waits for a reading that has started to end.
  ~BackgroundTollFile() = default;

  // The records or why they could not be read, once the reading has ended; to be taken once.
  // Throws std::bad_alloc when the reading ran out of memory.
  [[nodiscard]] std::variant<TollFile, TollFileError> take();

 private:
  std::string path_;
  JobCount jobs_;
  std::optional<std::variant<TollFile, TollFileError>> loaded_;  // by `reader_`
  // With more than one thread, the reader of `path_`. Last: its thread, which writes `loaded_`,
  // ends before the rest is destroyed.
  std::optional<BackgroundWorker<std::string>> reader_;
};
