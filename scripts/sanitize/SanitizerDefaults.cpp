// Sanitizer settings built into every program of the sanitizer build, so that they hold even
// where a test starts the program with an environment of its own.

// Full stacks for every allocation: the default fast unwinder stops at the first library
// built without frame pointers, and a leak could then not be told from the library's own.
extern "C" const char* __asan_default_options() {
  return "fast_unwind_on_malloc=0:malloc_context_size=40:detect_stack_use_after_return=1:"
         "check_initialization_order=1:strict_init_order=1:"
         // A test preloads a small library of its own ahead of the sanitizer's.
         "verify_asan_link_order=0";
}

extern "C" const char* __ubsan_default_options() { return "print_stacktrace=1:halt_on_error=1"; }

// The tests read the program's stderr, where a table of the suppressions used would be noise.
extern "C" const char* __lsan_default_options() { return "print_suppressions=0"; }

// Leaks that are the libraries' own, each seen with its whole stack (scripts/test-sanitize
// prints them when they are not suppressed):
// - fontconfig keeps part of the configuration it parses on first use, with expat, in
//   FcInitLoadConfigAndFonts, and nothing frees it before exit (FcFini is not for programs).
// - libdbus leaks a read buffer when SDL's start-up fails to reach a session bus (_dbus_read,
//   under SDL_InitSubSystem); riddled itself makes no D-Bus call on X11.
// - GLib 2.84 (Debian 13) keeps objects that GSettings makes on first use through
//   g_type_create_instance, when GIO is loaded to read GNOME's idle delay; the settings object
//   itself is released.
// - libXext's record of an extension's displays (XextCreateExtension), which each X extension
//   library makes once, on its first use, and keeps in a static until exit; RandR's was taken
//   for a leak (24 bytes, under XRRQueryExtension) in one run of many.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:FcInitLoadConfigAndFonts\n"
         "leak:_dbus_read\n"
         "leak:g_type_create_instance\n"
         "leak:XextCreateExtension\n";
}
