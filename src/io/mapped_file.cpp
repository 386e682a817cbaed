#include "io/mapped_file.hpp"

#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <utility>

#include "io/temporary_names.hpp"

namespace {

// One mapping that a SIGBUS may come from. The bounds are written while the slot is Filling and
// read by the handler only when it is Mapped.
struct MappingSlot {
  enum State : int { Free, Filling, Mapped };
  std::atomic<int> state{Free};
  std::uintptr_t begin = 0;
  std::uintptr_t end = 0;
  std::atomic<bool> cut{false};
};

// Global as the fault handler can reach nothing else; a fixed array, so that it needs no lock. A
// run maps one file at a time; a mapping that finds no free slot is not made.
std::array<MappingSlot, 4> mappings;

// The action that SIGBUS had before the handler below, which it hands every other fault on to.
struct sigaction previous_action {};

std::uintptr_t page_size = 4096;

// Puts zeros in place of the pages from `address` to the end of the mapping that holds it, which
// the file no longer has; false when `address` is in no mapping or the pages cannot be replaced.
bool mend_lost_pages(std::uintptr_t address) {
  for (MappingSlot& slot : mappings) {
    if (slot.state.load(std::memory_order_acquire) != MappingSlot::Mapped || address < slot.begin ||
        address >= slot.end) {
      continue;
    }
    const std::uintptr_t page = address & ~(page_size - 1);
    // Every byte after the fault is lost too: the file ends before it.
    void* const zeros = ::mmap(reinterpret_cast<void*>(page), slot.end - page, PROT_READ,
                               MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
    if (zeros == MAP_FAILED) {
      return false;
    }
    slot.cut.store(true, std::memory_order_release);
    return true;
  }
  return false;
}

extern "C" void on_bus_error(int signal, siginfo_t* info, void* context) {
  if (info != nullptr && info->si_code == BUS_ADRERR &&
      mend_lost_pages(reinterpret_cast<std::uintptr_t>(info->si_addr))) {
    return;  // the read is made again, and finds zeros
  }
  if ((previous_action.sa_flags & SA_SIGINFO) != 0) {
    previous_action.sa_sigaction(signal, info, context);
    return;
  }
  if (previous_action.sa_handler != SIG_DFL && previous_action.sa_handler != SIG_IGN) {
    previous_action.sa_handler(signal);
    return;
  }
  // The faulting read, made again, meets the action there was before.
  ::sigaction(SIGBUS, &previous_action, nullptr);
  if (info == nullptr || info->si_code <= 0) {
    ::raise(signal);
  }
}

void install_bus_error_handler() {
  static std::once_flag installed;
  std::call_once(installed, [] {
    // The handler that removes temporary files is handed what is not a lost page.
    install_ending_signal_handlers();
    page_size = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    struct sigaction action {};
    action.sa_sigaction = on_bus_error;
    action.sa_flags = SA_SIGINFO | SA_NODEFER;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGBUS, &action, &previous_action);
  });
}

}  // namespace

std::optional<MappedFile> MappedFile::map(int fd, std::size_t size) {
  install_bus_error_handler();
  for (std::size_t slot = 0; slot < mappings.size(); ++slot) {
    int expected = MappingSlot::Free;
    if (!mappings[slot].state.compare_exchange_strong(expected, MappingSlot::Filling)) {
      continue;
    }
    void* const mapping = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
    if (mapping == MAP_FAILED) {
      mappings[slot].state.store(MappingSlot::Free, std::memory_order_release);
      return std::nullopt;
    }
    mappings[slot].begin = reinterpret_cast<std::uintptr_t>(mapping);
    mappings[slot].end = mappings[slot].begin + size;
    mappings[slot].cut.store(false, std::memory_order_relaxed);
    mappings[slot].state.store(MappingSlot::Mapped, std::memory_order_release);
    return MappedFile(fd, mapping, size, slot);
  }
  return std::nullopt;
}

MappedFile::MappedFile(int fd, void* mapping, std::size_t size, std::size_t slot)
    : fd_(fd), mapping_(mapping), size_(size), slot_(slot) {}

MappedFile::MappedFile(MappedFile&& other) noexcept
    : fd_(other.fd_),
      mapping_(std::exchange(other.mapping_, nullptr)),
      size_(other.size_),
      slot_(other.slot_) {}

MappedFile::~MappedFile() {
  if (mapping_ == nullptr) {
    return;
  }
  mappings[slot_].state.store(MappingSlot::Free, std::memory_order_release);
  ::munmap(mapping_, size_);
}

std::string_view MappedFile::text() const { return {static_cast<const char*>(mapping_), size_}; }

bool MappedFile::cut_short() const {
  if (mappings[slot_].cut.load(std::memory_order_acquire)) {
    return true;
  }
  struct stat status {};
  return ::fstat(fd_, &status) != 0 || static_cast<std::size_t>(status.st_size) < size_;
}
