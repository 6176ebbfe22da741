// What a program that loads winmm.dll by its bare name does, for the tests to compare riddled
// with: Windows looks beside the program first, so a planted winmm.dll there is the one loaded.
#include <windows.h>

int main() { return LoadLibraryW(L"winmm.dll") ? 0 : 1; }
