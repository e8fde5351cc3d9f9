#pragma once
// Whether a Windows test runs under wine, for the few system behaviours wine
// does not carry out (each test says which).
#include <windows.h>

inline bool under_wine() {
  HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll && GetProcAddress(ntdll, "wine_get_version");
}
