/* The least Windows program that shows what riddled shows: the screen copied from the desktop's
 * device context, a topmost popup window over the whole screen showing that copy with a line of
 * blue text, and a black hole drawn into the copy where a button is pressed. bench/wine-launch
 * times it under Wine beside riddled.exe as the floor there; a key press ends it. */
#include <windows.h>

static const char kText[] = "Programmist: avtory riddled";
static HDC copy;
static int width, height;

static LRESULT CALLBACK Handle(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_PAINT: {
      PAINTSTRUCT paint;
      HDC dc = BeginPaint(window, &paint);
      BitBlt(dc, 0, 0, width, height, copy, 0, 0, SRCCOPY);
      SetBkMode(dc, TRANSPARENT);
      SetTextColor(dc, RGB(0, 0, 255));
      TextOutA(dc, 16, 16, kText, (int)sizeof kText - 1);
      EndPaint(window, &paint);
      return 0;
    }
    case WM_LBUTTONDOWN: {
      const int x = (short)LOWORD(lparam), y = (short)HIWORD(lparam);
      const RECT hole = {x - 12, y - 12, x + 13, y + 13};
      SelectObject(copy, GetStockObject(BLACK_BRUSH));
      Ellipse(copy, hole.left, hole.top, hole.right, hole.bottom);
      InvalidateRect(window, &hole, FALSE);
      return 0;
    }
    case WM_KEYDOWN:
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
  }
  return DefWindowProcA(window, message, wparam, lparam);
}

int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR command, int show) {
  (void)previous, (void)command, (void)show;
  width = GetSystemMetrics(SM_CXSCREEN);
  height = GetSystemMetrics(SM_CYSCREEN);
  HDC screen = GetDC(NULL);
  copy = CreateCompatibleDC(screen);
  SelectObject(copy, CreateCompatibleBitmap(screen, width, height));
  BitBlt(copy, 0, 0, width, height, screen, 0, 0, SRCCOPY);
  WNDCLASSA type = {0};
  type.lpfnWndProc = Handle;
  type.hInstance = instance;
  type.lpszClassName = "Floor";
  type.hCursor = LoadCursor(NULL, IDC_ARROW);
  RegisterClassA(&type);
  CreateWindowExA(WS_EX_TOPMOST, "Floor", "", WS_POPUP | WS_VISIBLE, 0, 0, width, height, NULL,
                  NULL, instance, NULL);
  MSG message;
  while (GetMessageA(&message, NULL, 0, 0) > 0) {
    DispatchMessageA(&message);
  }
  return 0;
}
