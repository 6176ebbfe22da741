// SIGINT and SIGTERM read through a signalfd.
#include "platform/x11/StopSignals.h"

#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

namespace riddled::platform::x11 {

StopSignals::StopSignals() {
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGINT);
  sigaddset(&stop, SIGTERM);
  fd_ = signalfd(-1, &stop, SFD_CLOEXEC | SFD_NONBLOCK);
  if (fd_ >= 0) {
    pthread_sigmask(SIG_BLOCK, &stop, nullptr);
  }
}

StopSignals::~StopSignals() {
  if (fd_ >= 0) {
    close(fd_);
  }
}

bool StopSignals::Arrived() const {
  if (fd_ < 0) {
    return false;
  }
  pollfd wait{fd_, POLLIN, 0};
  return poll(&wait, 1, 0) > 0 && (wait.revents & POLLIN) != 0;
}

}  // namespace riddled::platform::x11
