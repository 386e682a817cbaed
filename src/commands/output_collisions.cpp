#include "commands/output_collisions.hpp"

#include <fmt/format.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <string_view>
#include <system_error>
#include <vector>

#include "io/replacement_file.hpp"
#include "prices/price_paths.hpp"
#include "prices/price_precedence.hpp"

namespace {

// What a path names, as far as telling two files apart goes.
struct FileIdentity {
  enum class Kind : std::uint8_t {
    StandardOutput,  // "-", /dev/stdout, /dev/fd/1
    Device,          // a character device that is not standard output
    Existing,        // any other file that exists: its device and inode tell it
    New,             // nothing is there yet: its path tells it
  };
  Kind kind = Kind::New;
  dev_t device = 0;
  ino_t inode = 0;
  bool regular = false;
  bool one_link = false;  // a regular file with one name only
  std::string path{};     // for a new file: where it would be, its links resolved
};

// An output of the run: its option and its path.
struct Output {
  std::string_view option;  // "--report"
  std::string path;
  FileIdentity identity{};
};

FileIdentity existing(const struct stat& status) {
  return FileIdentity{.kind = FileIdentity::Kind::Existing,
                      .device = status.st_dev,
                      .inode = status.st_ino,
                      .regular = S_ISREG(status.st_mode),
                      .one_link = S_ISREG(status.st_mode) && status.st_nlink == 1};
}

// Standard output as an output: a regular file it is redirected to is told by its device and
// inode too.
FileIdentity standard_output() {
  FileIdentity identity{.kind = FileIdentity::Kind::StandardOutput};
  struct stat status {};
  if (::fstat(1, &status) == 0 && S_ISREG(status.st_mode)) {
    identity.device = status.st_dev;
    identity.inode = status.st_ino;
    identity.regular = true;
  }
  return identity;
}

FileIdentity identify_output(const std::string& path) {
  if (named_descriptor(path) == 1) {
    return standard_output();
  }
  struct stat status {};
  if (::stat(path.c_str(), &status) == 0) {
    if (S_ISCHR(status.st_mode)) {
      return FileIdentity{.kind = FileIdentity::Kind::Device};
    }
    return existing(status);
  }
  std::error_code error;
  std::filesystem::path where = std::filesystem::weakly_canonical(path, error);
  if (error) {
    where = std::filesystem::absolute(path, error).lexically_normal();
  }
  return FileIdentity{.kind = FileIdentity::Kind::New, .path = where.string()};
}

// The identity of the file at `path` when it exists.
std::optional<FileIdentity> identify_input(const std::string& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) {
    return std::nullopt;
  }
  return existing(status);
}

bool same_file(const FileIdentity& a, const FileIdentity& b) {
  using Kind = FileIdentity::Kind;
  // Standard output redirected to a regular file is that file.
  if ((a.kind == Kind::StandardOutput && a.regular && b.kind == Kind::Existing) ||
      (b.kind == Kind::StandardOutput && b.regular && a.kind == Kind::Existing)) {
    return a.device == b.device && a.inode == b.inode;
  }
  if (a.kind != b.kind || a.kind == Kind::Device) {
    return false;
  }
  if (a.kind == Kind::Existing) {
    return a.device == b.device && a.inode == b.inode;
  }
  return a.kind == Kind::StandardOutput || a.path == b.path;
}

// The outputs that `run` asks for, each identified.
std::vector<Output> outputs_of(const RunOptions& run) {
  std::vector<Output> outputs;
  auto add = [&](std::string_view option, const std::optional<std::string>& path) {
    if (path) {
      outputs.push_back(
          Output{.option = option, .path = *path, .identity = identify_output(*path)});
    }
  };
  add("--output", run.output);
  add("--report", run.report);
  add("--html", run.html);
  return outputs;
}

// Which output is the file `input` at `path`, described as `what`.
std::optional<std::string> output_over_input(const std::vector<Output>& outputs,
                                             const FileIdentity& input, std::string_view what,
                                             const std::string& path) {
  for (const Output& output : outputs) {
    if (same_file(output.identity, input)) {
      return fmt::format("{} {} would overwrite {} {}", output.option, output.path, what, path);
    }
  }
  return std::nullopt;
}

// Which existing output is a file of a price directory under `price_directory`. A file of one
// name only is one when the directory that holds it is a price directory; a file of several
// names, and the entries that are symbolic links, are compared with each entry of them.
std::optional<std::string> output_over_price_file(const std::vector<Output>& outputs,
                                                  const std::string& price_directory) {
  const bool any_regular = std::any_of(
      outputs.begin(), outputs.end(), [](const Output& output) { return output.identity.regular; });
  if (!any_regular) {
    return std::nullopt;
  }
  const bool any_linked = std::any_of(outputs.begin(), outputs.end(), [](const Output& output) {
    return output.identity.regular && !output.identity.one_link;
  });
  for (const PriceDirectory& directory : load_order) {
    const std::string path = price_directory_path(price_directory, directory);
    const std::optional<FileIdentity> folder = identify_input(path);
    if (!folder) {
      continue;
    }
    for (const Output& output : outputs) {
      if (!output.identity.one_link) {
        continue;
      }
      std::error_code error;
      const std::filesystem::path file = std::filesystem::canonical(output.path, error);
      const std::optional<FileIdentity> holder =
          error ? std::nullopt : identify_input(file.parent_path().string());
      if (holder && same_file(*holder, *folder)) {
        return fmt::format("{} {} would overwrite a price file of {}", output.option, output.path,
                           path);
      }
    }
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(path, error)) {
      std::error_code type_error;
      if (!any_linked && !entry.is_symlink(type_error)) {
        continue;
      }
      if (const auto input = identify_input(entry.path().string())) {
        if (auto collision =
                output_over_input(outputs, *input, "the price file", entry.path().string())) {
          return collision;
        }
      }
    }
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> output_collision(const RunOptions& run) {
  std::vector<Output> outputs = outputs_of(run);
  for (std::size_t i = 0; i < outputs.size(); ++i) {
    for (std::size_t j = 0; j < i; ++j) {
      if (outputs[i].identity.kind == FileIdentity::Kind::StandardOutput &&
          same_file(outputs[i].identity, outputs[j].identity)) {
        return fmt::format("{} {} and {} {} both go to standard output", outputs[j].option,
                           outputs[j].path, outputs[i].option, outputs[i].path);
      }
      if (same_file(outputs[i].identity, outputs[j].identity)) {
        return fmt::format("{} {} and {} {} are the same file", outputs[j].option, outputs[j].path,
                           outputs[i].option, outputs[i].path);
      }
    }
  }
  // The text report's file, when standard output is redirected to one and the report goes there.
  if (const FileIdentity text = standard_output();
      !writes_to_standard_output(run) && text.regular) {
    for (const Output& output : outputs) {
      if (same_file(output.identity, text)) {
        return fmt::format("{} {} is the file that standard output, the text report, goes to",
                           output.option, output.path);
      }
    }
  }
  if (run.toll_file) {
    if (const auto toll_file = identify_input(*run.toll_file)) {
      // Rebuilding a toll file in place is a normal use: it is read whole before it is replaced.
      std::vector<Output> besides;
      std::copy_if(outputs.begin(), outputs.end(), std::back_inserter(besides),
                   [](const Output& output) { return output.option != "--output"; });
      if (auto collision =
              output_over_input(besides, *toll_file, "the toll file", *run.toll_file)) {
        return collision;
      }
    }
  }
  const std::string alias_list = alias_list_path(run.price_directory);
  if (const auto aliases = identify_input(alias_list)) {
    if (auto collision = output_over_input(outputs, *aliases, "the alias list", alias_list)) {
      return collision;
    }
  }
  return output_over_price_file(outputs, run.price_directory);
}

bool writes_to_standard_output(const RunOptions& run) {
  for (const std::optional<std::string>& path : {run.output, run.report, run.html}) {
    if (path && named_descriptor(*path) == 1) {
      return true;
    }
  }
  return false;
}
