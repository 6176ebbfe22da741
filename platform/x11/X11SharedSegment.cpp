// A shared-memory segment for MIT-SHM, and the error hook of our own connections.
#include "platform/x11/X11SharedSegment.h"

#include <sys/ipc.h>
#include <sys/shm.h>

// Last, for XESetError: it defines min, max and Data as macros, which nothing else may see.
#include <X11/Xlibint.h>
#undef min
#undef max
#undef Data

namespace riddled::platform::x11 {

namespace {

int IgnoreError(Display*, xError*, XExtCodes*, int* result) {
  *result = 0;
  return 1;
}

}  // namespace

SharedSegment::SharedSegment(Display* display, std::size_t size) : display_(display), size_(size) {
  info_.shmid = shmget(IPC_PRIVATE, size, IPC_CREAT | 0600);
  if (info_.shmid < 0) {
    return;
  }
  void* address = shmat(info_.shmid, nullptr, 0);
  shmctl(info_.shmid, IPC_RMID, nullptr);
  if (address == reinterpret_cast<void*>(-1)) {
    return;
  }
  info_.shmaddr = static_cast<char*>(address);
  info_.readOnly = False;
  attached_ = XShmAttach(display_, &info_) && XSync(display_, False);
}

SharedSegment::~SharedSegment() {
  if (attached_) {
    XShmDetach(display_, &info_);
    XSync(display_, False);
  }
  if (info_.shmaddr) {
    shmdt(info_.shmaddr);
  }
}

void ShmConnectionDeleter::operator()(ShmConnection* connection) const { delete connection; }

void IgnoreErrorsOf(Display* display) {
  if (XExtCodes* codes = XAddExtension(display)) {
    XESetError(display, codes->extension, IgnoreError);
  }
}

}  // namespace riddled::platform::x11
