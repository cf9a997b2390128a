// <windows.h> for the code that speaks the window system's vocabulary on
// Windows. There the handle types, messages, virtual-key codes, styles and
// request records of window_system.h are Windows' own; this header includes
// them and then takes back the names that Windows defines as macros but the
// system uses for its own functions (TPlatform's operations such as
// MessageBox or CreateWindowEx, FormatMessage of the reading layer, near and
// far of the viewer's camera). The Win32 back end calls the "...A"
// functions by their full names.
#pragma once

#ifndef _WIN32
#error "windows_api.h is for Windows builds only"
#endif

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#undef GetModuleHandle
#undef RegisterClass
#undef UnregisterClass
#undef ChangeDisplaySettings
#undef CreateWindow
#undef CreateWindowEx
#undef SetWindowText
#undef GetWindowText
#undef PeekMessage
#undef GetMessage
#undef PostMessage
#undef DispatchMessage
#undef SendMessage
#undef DefWindowProc
#undef MessageBox
#undef FormatMessage
#undef LoadCursor
#undef LoadImage
#undef LoadBitmap
#undef CreateFile
#undef DeleteFile
#undef CopyFile
#undef MoveFile
#undef GetObject
#undef DrawText
#undef near
#undef far
#undef ERROR
#undef TRANSPARENT
#undef OPAQUE
#undef DELETE
#undef IN
#undef OUT
#undef OPTIONAL
