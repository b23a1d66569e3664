// The baseline of the Windows figures: a minimal Win32 program that maps one layered window of
// the panel's size in the top-right corner of the screen, with the panel's colour key and alpha,
// and then only waits for messages.
#include <windows.h>

namespace {

LRESULT CALLBACK window_procedure(HWND window, UINT message, WPARAM w_param, LPARAM l_param) {
    if (message == WM_DESTROY) {
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(window, message, w_param, l_param);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE /*previous*/, PWSTR /*command_line*/, int show) {
    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof window_class;
    window_class.lpfnWndProc = window_procedure;
    window_class.hInstance = instance;
    window_class.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW
    window_class.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    window_class.lpszClassName = L"VelunorMinimalWindow";
    if (RegisterClassExW(&window_class) == 0) {
        return 1;
    }
    constexpr int kWidth = 300;
    constexpr int kHeight = 112;
    HWND window = CreateWindowExW(WS_EX_LAYERED, window_class.lpszClassName, L"Velunor minimal",
                                  WS_POPUP, GetSystemMetrics(SM_CXSCREEN) - kWidth, 0, kWidth,
                                  kHeight, nullptr, nullptr, instance, nullptr);
    if (window == nullptr) {
        return 1;
    }
    constexpr BYTE kAlpha = 150;
    SetLayeredWindowAttributes(window, RGB(255, 168, 255), kAlpha, LWA_COLORKEY | LWA_ALPHA);
    ShowWindow(window, show);
    UpdateWindow(window);
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return static_cast<int>(message.wParam);
}
