/* Preloaded into riddled: every thread asked for from the sound's module (the one library the
 * program loads from an anonymous file, /proc/self/fd/N) is refused, as by a system with no
 * thread left to give; every other thread is made as usual. */
#include <dlfcn.h>
#include <errno.h>
#include <execinfo.h>
#include <pthread.h>
#include <string.h>

typedef int (*CreateThread)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);

static int AskedForByTheSoundModule(void) {
  void* frames[64];
  const int count = backtrace(frames, 64);
  for (int frame = 1; frame < count; ++frame) {
    Dl_info info;
    if (dladdr(frames[frame], &info) && info.dli_fname &&
        strncmp(info.dli_fname, "/proc/self/fd/", 14) == 0) {
      return 1;
    }
  }
  return 0;
}

int pthread_create(pthread_t* thread, const pthread_attr_t* attributes, void* (*run)(void*),
                   void* argument) {
  if (AskedForByTheSoundModule()) {
    return EAGAIN;
  }
  /* POSIX lets dlsym's answer be a function's address; ISO C has no cast for it. */
  CreateThread create;
  void* found = dlsym(RTLD_NEXT, "pthread_create");
  memcpy(&create, &found, sizeof create);
  return create(thread, attributes, run, argument);
}
