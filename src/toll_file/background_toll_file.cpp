/*
 * Loads a toll file either on a worker that leaves its result in `loaded_` for take(), or inside
 * take() itself.
 */
#include "toll_file/background_toll_file.hpp"

#include <utility>

BackgroundTollFile::BackgroundTollFile(std::string path, JobCount jobs)
    : path_(std::move(path)), jobs_(jobs) {
  if (jobs.threads > 1) {
    // The lambda keeps `this`, so the object must stay at one address while the worker lives.
    reader_.emplace([this](const std::string& file) { loaded_ = load_toll_file(file, jobs_); }, 1);
    reader_->push(path_, 1);
  }
}

std::variant<TollFile, TollFileError> BackgroundTollFile::take() {
  if (!reader_) {
    return load_toll_file(path_, jobs_);
  }
  // Rethrows what the reading threw.
  reader_->finish();
  return std::move(*loaded_);
}
