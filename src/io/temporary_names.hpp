#pragma once

#include <signal.h>

#include <string_view>

// The names of temporary files that exist while a file is being replaced, and the signals that
// end the process. A handler of every signal whose default action ends the process (SIGINT,
// SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, the real-time signals and the others) removes the noted files,
// then the signal ends the process as it would have without the handler. A signal that the process
// was started to ignore, or that has another handler already (a sanitizer's), is left as it is.

// Sets up the signals of a run: SIGPIPE and SIGXFSZ are ignored, so that a write into a closed pipe
// or past the file size limit (ulimit -f) fails with its reason instead of ending the process, and
// the handler is set for the other signals that end it.
void set_up_run_signals();

// Sets the handler of every signal whose action is the default one; `note_temporary_name` does it
// on first use. A module that puts a handler of its own in front of it (and hands it the signals
// that are not its own) calls this first.
void install_ending_signal_handlers();

// While an instance lives, the signals that can come from outside (all those above but the ones
// that a faulting instruction raises) wait in the calling thread, so that a step which creates,
// renames or removes a temporary name and notes or forgets it runs whole before the handler looks
// at the names.
class SignalsDeferred {
 public:
  SignalsDeferred();
  ~SignalsDeferred();
  SignalsDeferred(const SignalsDeferred&) = delete;
  SignalsDeferred& operator=(const SignalsDeferred&) = delete;

 private:
  sigset_t previous_{};
};

// Notes `path` as a temporary file to remove if a signal ends the process, setting up the handler
// on first use. Returns false, noting nothing, when `path` is longer than a file name can be or as
// many names as the registry holds are noted already.
[[nodiscard]] bool note_temporary_name(std::string_view path);

// Forgets `path`, once its temporary file has been removed or renamed into place.
void forget_temporary_name(std::string_view path);

// Removes every noted temporary file, for an end of the process that runs no destructor. Safe in a
// signal handler.
void remove_temporary_files();
