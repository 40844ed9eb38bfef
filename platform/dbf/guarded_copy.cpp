#include "platform/dbf/guarded_copy.h"

#include <atomic>
#include <csetjmp>
#include <csignal>
#include <cstring>

namespace platform::dbf {
namespace {

// The copy running on this thread: the bytes it reads and where to go back
// to when one of them is gone.
struct Guard {
  const char* from;
  const char* to;
  sigjmp_buf back;
};
thread_local Guard* running = nullptr;
struct sigaction before_us;

void on_bus_error(int sig, siginfo_t* info, void* context) {
  Guard* g = running;
  const char* at = static_cast<const char*>(info->si_addr);
  // A fault of the copy's own bytes (a signal another process sent carries
  // no address: si_code says who raised it).
  const bool sent = info->si_code <= 0;
  if (g != nullptr && !sent && at >= g->from && at < g->to) {
    running = nullptr;
    siglongjmp(g->back, 1);
  }
  // Not a guarded copy: what was there before us handles it, and this
  // handler stays for later copies.
  const auto handler = before_us.sa_handler;
  if (handler != SIG_DFL && handler != SIG_IGN) {
    if ((before_us.sa_flags & SA_SIGINFO) != 0)
      before_us.sa_sigaction(sig, info, context);
    else
      handler(sig);
    return;
  }
  if (handler == SIG_IGN && sent) return;
  // The default action: the program ends, as it would have without us. A
  // fault ends it when the access runs again on return; a signal sent is
  // raised again (not blocked here: SA_NODEFER).
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  ::sigaction(sig, &dfl, nullptr);
  if (sent) ::raise(sig);
}

bool install() {
  struct sigaction sa {};
  sa.sa_sigaction = on_bus_error;
  // Not blocked while handled: the jump out does not restore the mask.
  sa.sa_flags = SA_SIGINFO | SA_NODEFER;
  sigemptyset(&sa.sa_mask);
  return ::sigaction(SIGBUS, &sa, &before_us) == 0;
}

// The copy, with the mapped bytes (`mapped`, either end of it) guarded.
bool copy_guarding(void* dst, const void* src, std::size_t n, const char* mapped) {
  static const bool installed = install();
  if (!installed) return false;
  // Left uninitialised: clearing the jump buffer would cost more than the
  // copy of a record, and sigsetjmp fills what it needs.
  Guard g;
  g.from = mapped;
  g.to = mapped + n;
  if (sigsetjmp(g.back, 0) != 0) return false;
  running = &g;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  std::memcpy(dst, src, n);
  std::atomic_signal_fence(std::memory_order_seq_cst);
  running = nullptr;
  return true;
}

}  // namespace

bool guarded_copy(void* dst, const char* src, std::size_t n) {
  return copy_guarding(dst, src, n, src);
}

bool guarded_store(char* dst, const void* src, std::size_t n) {
  return copy_guarding(dst, src, n, dst);
}

}  // namespace platform::dbf
