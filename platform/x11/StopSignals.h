// Ctrl+C and SIGTERM as something the window's event loop waits on, so that they end the
// program as Escape does, the desktop given back.
#pragma once

namespace riddled::platform::x11 {

class StopSignals {
 public:
  // Blocks SIGINT and SIGTERM in the calling thread, and so in every thread it starts from now
  // on, and reads them from a descriptor instead. Make it before any other thread is started.
  StopSignals();
  ~StopSignals();
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

  // The descriptor that becomes readable when one arrives; -1 when none could be made, and the
  // signals then end the process as they always would.
  int Descriptor() const { return fd_; }
  // Whether one has arrived; does not block.
  bool Arrived() const;

 private:
  int fd_ = -1;
};

}  // namespace riddled::platform::x11
