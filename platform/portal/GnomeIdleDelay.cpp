// Reading GNOME's idle delay through a GIO loaded at run time.
#include "platform/portal/GnomeIdleDelay.h"

#include <dlfcn.h>

namespace riddled::platform::portal {

namespace {

constexpr const char* kSchema = "org.gnome.desktop.session";

// GIO's own types, seen only through pointers.
struct GSettingsSchemaSource;
struct GSettingsSchema;
struct GSettings;

template <class Function>
Function* Find(void* library, const char* name) {
  return reinterpret_cast<Function*>(dlsym(library, name));
}

}  // namespace

std::optional<std::chrono::seconds> GnomeIdleDelay() {
  // GLib cannot be unloaded safely once it has run: the library stays for the process's life.
  void* gio = dlopen("libgio-2.0.so.0", RTLD_NOW | RTLD_LOCAL);
  if (!gio) {
    return std::nullopt;
  }
  auto* defaultSource = Find<GSettingsSchemaSource*()>(gio, "g_settings_schema_source_get_default");
  auto* lookup = Find<GSettingsSchema*(GSettingsSchemaSource*, const char*, int)>(
      gio, "g_settings_schema_source_lookup");
  auto* unrefSchema = Find<void(GSettingsSchema*)>(gio, "g_settings_schema_unref");
  auto* newSettings = Find<GSettings*(const char*)>(gio, "g_settings_new");
  auto* getUint = Find<unsigned(GSettings*, const char*)>(gio, "g_settings_get_uint");
  auto* unref = Find<void(void*)>(gio, "g_object_unref");
  if (!defaultSource || !lookup || !unrefSchema || !newSettings || !getUint || !unref) {
    return std::nullopt;
  }
  // g_settings_new ends the process on a schema that is not installed: it is looked up first.
  GSettingsSchemaSource* source = defaultSource();
  GSettingsSchema* schema = source ? lookup(source, kSchema, 1) : nullptr;
  if (!schema) {
    return std::nullopt;
  }
  unrefSchema(schema);
  GSettings* settings = newSettings(kSchema);
  const unsigned delay = getUint(settings, "idle-delay");
  unref(settings);
  if (delay == 0) {
    return std::nullopt;
  }
  return std::chrono::seconds(delay);
}

}  // namespace riddled::platform::portal
