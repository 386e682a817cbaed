#include "io/temporary_names.hpp"

#include <limits.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cstring>

namespace {

constexpr std::array<int, 3> cleaned_signals = {SIGINT, SIGTERM, SIGHUP};

// One noted name. The state tells the handler whether the path may be read: it is written while
// the slot is Filling and read only when it is Noted.
struct NameSlot {
  enum State : int { Free, Filling, Noted };
  std::atomic<int> state{Free};
  std::array<char, PATH_MAX> path{};
};
static_assert(std::atomic<int>::is_always_lock_free, "the signal handler reads the states");

// The one piece of global state in the program: a signal handler can reach nothing else. It is
// a fixed array, so that the handler needs no allocation and no lock, only atomic loads and
// unlink, which are safe in a handler. A few slots are plenty: the program writes its files one
// after another.
std::array<NameSlot, 8> noted_names;

sigset_t cleaned_signal_set() {
  sigset_t set;
  sigemptyset(&set);
  for (const int signal : cleaned_signals) {
    sigaddset(&set, signal);
  }
  return set;
}

extern "C" void remove_temporaries_and_end(int signal) {
  for (NameSlot& slot : noted_names) {
    if (slot.state.load(std::memory_order_acquire) == NameSlot::Noted) {
      ::unlink(slot.path.data());
    }
  }
  // SA_RESETHAND put the default action back and SA_NODEFER left the signal unblocked: raised
  // again, it ends the process with the status the signal gives.
  ::raise(signal);
}

// Sets the handler of each signal that is not ignored. Setting it again is harmless, which
// spares remembering that it was set.
void install_handler() {
  for (const int signal : cleaned_signals) {
    struct sigaction previous {};
    if (::sigaction(signal, nullptr, &previous) != 0 || previous.sa_handler == SIG_IGN) {
      continue;
    }
    struct sigaction action {};
    action.sa_handler = remove_temporaries_and_end;
    action.sa_flags = SA_RESETHAND | SA_NODEFER;
    // The other two signals wait while the handler runs, so that it runs once.
    action.sa_mask = cleaned_signal_set();
    sigdelset(&action.sa_mask, signal);
    ::sigaction(signal, &action, nullptr);
  }
}

}  // namespace

SignalsDeferred::SignalsDeferred() {
  const sigset_t set = cleaned_signal_set();
  ::pthread_sigmask(SIG_BLOCK, &set, &previous_);
}

SignalsDeferred::~SignalsDeferred() { ::pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }

bool note_temporary_name(std::string_view path) {
  install_handler();
  if (path.size() >= PATH_MAX) {
    return false;
  }
  for (NameSlot& slot : noted_names) {
    int expected = NameSlot::Free;
    if (slot.state.compare_exchange_strong(expected, NameSlot::Filling)) {
      std::memcpy(slot.path.data(), path.data(), path.size());
      slot.path[path.size()] = '\0';
      slot.state.store(NameSlot::Noted, std::memory_order_release);
      return true;
    }
  }
  return false;
}

void forget_temporary_name(std::string_view path) {
  for (NameSlot& slot : noted_names) {
    if (slot.state.load(std::memory_order_acquire) == NameSlot::Noted &&
        std::string_view(slot.path.data()) == path) {
      slot.state.store(NameSlot::Free, std::memory_order_release);
      return;
    }
  }
}
