#include "io/temporary_names.hpp"

#include <limits.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cstring>

namespace {

// The signals whose default action ends the process, but the real-time ones; SIGKILL and SIGSTOP
// cannot be caught.
constexpr std::array ending_signals = {SIGHUP,  SIGINT,  SIGQUIT,   SIGILL,  SIGTRAP, SIGABRT,
                                       SIGBUS,  SIGFPE,  SIGUSR1,   SIGSEGV, SIGUSR2, SIGPIPE,
                                       SIGALRM, SIGTERM, SIGSTKFLT, SIGXCPU, SIGXFSZ, SIGVTALRM,
                                       SIGPROF, SIGIO,   SIGPWR,    SIGSYS};

// The signals that the instruction which raises them sends to its own thread: blocking them there
// would let the kernel end the process without the handler.
constexpr std::array fault_signals = {SIGILL, SIGTRAP, SIGABRT, SIGBUS, SIGFPE, SIGSEGV, SIGSYS};

// The faults that the instruction meets again when the handler returns.
bool faults_again(int signal) {
  return signal == SIGSEGV || signal == SIGBUS || signal == SIGILL || signal == SIGFPE;
}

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

sigset_t ending_signal_set() {
  sigset_t set;
  sigemptyset(&set);
  for (const int signal : ending_signals) {
    sigaddset(&set, signal);
  }
  for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) {
    sigaddset(&set, signal);
  }
  return set;
}

sigset_t deferred_signal_set() {
  sigset_t set = ending_signal_set();
  for (const int signal : fault_signals) {
    sigdelset(&set, signal);
  }
  return set;
}

extern "C" void remove_temporaries_and_end(int signal, siginfo_t* info, void* /*context*/) {
  remove_temporary_files();
  // With the default action back (set here rather than by SA_RESETHAND, as a handler in front of
  // this one may call it), the signal ends the process with the status it gives: raised again,
  // or met again by the instruction that faulted, which the kernel sent it for.
  struct sigaction default_action {};
  default_action.sa_handler = SIG_DFL;
  ::sigaction(signal, &default_action, nullptr);
  if (info != nullptr && info->si_code > 0 && faults_again(signal)) {
    return;
  }
  ::raise(signal);
}

// Sets the handler of `signal` when its action is the default one: not when it is ignored, has
// this handler already, or another one.
void install_handler(int signal, const sigset_t& waiting) {
  struct sigaction previous {};
  if (::sigaction(signal, nullptr, &previous) != 0 || (previous.sa_flags & SA_SIGINFO) != 0 ||
      previous.sa_handler != SIG_DFL) {
    return;
  }
  struct sigaction action {};
  action.sa_sigaction = remove_temporaries_and_end;
  // SA_NODEFER leaves the signal unblocked, so that raising it again ends the process at once.
  action.sa_flags = SA_SIGINFO | SA_NODEFER;
  // The other signals from outside wait while the handler runs, so that it runs once.
  action.sa_mask = waiting;
  sigdelset(&action.sa_mask, signal);
  ::sigaction(signal, &action, nullptr);
}

}  // namespace

void set_up_run_signals() {
  ::signal(SIGPIPE, SIG_IGN);
  ::signal(SIGXFSZ, SIG_IGN);
  install_ending_signal_handlers();
}

void install_ending_signal_handlers() {
  // A signal that has the handler already keeps it, which spares remembering that it was set.
  const sigset_t waiting = deferred_signal_set();
  for (const int signal : ending_signals) {
    install_handler(signal, waiting);
  }
  for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) {
    install_handler(signal, waiting);
  }
}

SignalsDeferred::SignalsDeferred() {
  const sigset_t set = deferred_signal_set();
  ::pthread_sigmask(SIG_BLOCK, &set, &previous_);
}

SignalsDeferred::~SignalsDeferred() { ::pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }

bool note_temporary_name(std::string_view path) {
  install_ending_signal_handlers();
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

void remove_temporary_files() {
  for (NameSlot& slot : noted_names) {
    if (slot.state.load(std::memory_order_acquire) == NameSlot::Noted) {
      ::unlink(slot.path.data());
    }
  }
}
