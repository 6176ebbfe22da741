// Another program's plain message box, for the tests to open while riddled is up: it takes the
// foreground and the keyboard as any program's window does, and stays until it is answered.
#include <windows.h>

int main() {
  return MessageBoxW(nullptr, L"Another program", L"another program", MB_OK) == IDOK ? 0 : 1;
}
