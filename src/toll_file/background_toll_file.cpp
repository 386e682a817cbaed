#include "toll_file/background_toll_file.hpp"

#include <utility>

BackgroundTollFile::BackgroundTollFile(std::string path, JobCount jobs)
    : loaded_(std::async(jobs.threads > 1 ? std::launch::async : std::launch::deferred,
                         [path = std::move(path), jobs] { return load_toll_file(path, jobs); })) {}

std::variant<TollFile, TollFileError> BackgroundTollFile::take() { return loaded_.get(); }
