#pragma once

#include <signal.h>

#include <string_view>

// The names of temporary files that exist while a file is being replaced, removed by a handler
// of SIGINT, SIGTERM and SIGHUP before the signal ends the process as it would have without the
// handler. A signal that the process was started to ignore stays ignored.

// While an instance lives, SIGINT, SIGTERM and SIGHUP wait in the calling thread, so that a step
// which creates, renames or removes a temporary name and notes or forgets it runs whole before
// the handler looks at the names.
class SignalsDeferred {
 public:
  SignalsDeferred();
  ~SignalsDeferred();
  SignalsDeferred(const SignalsDeferred&) = delete;
  SignalsDeferred& operator=(const SignalsDeferred&) = delete;

 private:
  sigset_t previous_{};
};

// Notes `path` as a temporary file to remove if one of the signals ends the process, setting up
// the handler on first use. Returns false, noting nothing, when `path` is longer than a file
// name can be or as many names as the registry holds are noted already.
[[nodiscard]] bool note_temporary_name(std::string_view path);

// Forgets `path`, once its temporary file has been removed or renamed into place.
void forget_temporary_name(std::string_view path);
