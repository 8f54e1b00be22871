// Test tool: waits for the top-level dialog with the given caption and prints what it shows,
// one line per control: "text: ..." for static texts (line breaks as \n), "icon: error" (or
// warning, information, question, other) for an icon, "button: ..." for buttons. Used by scripts/test-windows.sh to read
// the start-up failure message box.
// Usage: qv_dialog_text <caption> <seconds to wait>
#include <windows.h>

#include <cstdint>
#include <cwchar>
#include <string>
#include <utility>
#include <vector>

#include "platform/windows/os/wide.h"

namespace {

std::string lines;

std::string escaped(const std::wstring& text) {
  std::string out;
  for (const char c : qv::win::to_utf8(text)) out += c == '\n' ? std::string("\\n") : std::string(1, c);
  return out;
}

// The pixels of a rectangle of a device context, 32 bits each.
std::vector<std::uint32_t> pixels_of(HDC source, int x, int y, int width, int height) {
  const HDC screen = GetDC(nullptr);
  const HDC memory = CreateCompatibleDC(screen);
  const HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
  const HGDIOBJ old = SelectObject(memory, bitmap);
  BitBlt(memory, 0, 0, width, height, source, x, y, SRCCOPY);
  SelectObject(memory, old);
  BITMAPINFO format{};
  format.bmiHeader.biSize = sizeof format.bmiHeader;
  format.bmiHeader.biWidth = width;
  format.bmiHeader.biHeight = -height;
  format.bmiHeader.biPlanes = 1;
  format.bmiHeader.biBitCount = 32;
  format.bmiHeader.biCompression = BI_RGB;
  std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
  if (GetDIBits(memory, bitmap, 0, static_cast<UINT>(height), pixels.data(), &format,
                DIB_RGB_COLORS) == 0) {
    pixels.clear();
  }
  for (auto& pixel : pixels) pixel &= 0xFFFFFF;
  DeleteObject(bitmap);
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
  return pixels;
}

// A system icon drawn as the dialog draws it, on the dialog's background colour.
std::vector<std::uint32_t> drawn_icon(const wchar_t* id, COLORREF background, int width,
                                      int height) {
  const HDC screen = GetDC(nullptr);
  const HDC memory = CreateCompatibleDC(screen);
  const HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
  const HGDIOBJ old = SelectObject(memory, bitmap);
  const HBRUSH brush = CreateSolidBrush(background);
  const RECT all{0, 0, width, height};
  FillRect(memory, &all, brush);
  DeleteObject(brush);
  DrawIconEx(memory, 0, 0, LoadIconW(nullptr, id), 0, 0, 0, nullptr, DI_NORMAL | DI_DEFAULTSIZE);
  SelectObject(memory, old);
  DeleteDC(memory);
  const HDC reader = CreateCompatibleDC(screen);
  const HGDIOBJ kept = SelectObject(reader, bitmap);
  auto pixels = pixels_of(reader, 0, 0, width, height);
  SelectObject(reader, kept);
  DeleteDC(reader);
  DeleteObject(bitmap);
  ReleaseDC(nullptr, screen);
  return pixels;
}

// Which of the system's message box icons the control shows, by what is on the screen.
std::string icon_name(HWND control) {
  RECT area{};
  GetWindowRect(control, &area);
  const int width = area.right - area.left, height = area.bottom - area.top;
  if (width <= 0 || height <= 0) return "unknown";
  const HDC screen = GetDC(nullptr);
  const auto shown = pixels_of(screen, area.left, area.top, width, height);
  const COLORREF background = GetPixel(screen, area.left, area.bottom - 1);
  ReleaseDC(nullptr, screen);
  if (shown.empty()) return "unknown";
  const std::pair<const wchar_t*, const char*> icons[] = {
      {IDI_ERROR, "error"}, {IDI_WARNING, "warning"}, {IDI_INFORMATION, "information"},
      {IDI_QUESTION, "question"}};
  for (const auto& [id, name] : icons) {
    if (drawn_icon(id, background, width, height) == shown) return name;
  }
  return "other";
}

BOOL CALLBACK describe(HWND control, LPARAM) {
  wchar_t class_name[64] = {};
  GetClassNameW(control, class_name, 64);
  wchar_t text[4096] = {};
  GetWindowTextW(control, text, 4096);
  const auto style = static_cast<DWORD>(GetWindowLongPtrW(control, GWL_STYLE));
  if (_wcsicmp(class_name, L"Static") == 0 && (style & SS_TYPEMASK) == SS_ICON) {
    lines += "icon: " + icon_name(control) + "\n";
  } else if (_wcsicmp(class_name, L"Static") == 0 && text[0] != 0) {
    lines += "text: " + escaped(text) + "\n";
  } else if (_wcsicmp(class_name, L"Button") == 0) {
    lines += "button: " + escaped(text) + "\n";
  }
  return TRUE;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 3) return 2;
  const DWORD wait_ms = static_cast<DWORD>(_wtoi(argv[2])) * 1000;
  const DWORD start = GetTickCount();
  HWND dialog = nullptr;
  while ((dialog = FindWindowW(L"#32770", argv[1])) == nullptr) {
    if (GetTickCount() - start > wait_ms) return 1;
    Sleep(100);
  }
  // Read again until the icon has been drawn.
  for (int attempt = 0; attempt < 50; ++attempt) {
    lines.clear();
    EnumChildWindows(dialog, &describe, 0);
    if (lines.find("icon: other") == std::string::npos &&
        lines.find("icon: unknown") == std::string::npos) {
      break;
    }
    Sleep(100);
  }
  DWORD written = 0;
  WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), lines.data(), static_cast<DWORD>(lines.size()),
            &written, nullptr);
  return 0;
}
