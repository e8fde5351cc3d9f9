#include "platform/serial_port.hpp"

// clang-format off
#include <windows.h>
#include <devguid.h>
#include <setupapi.h>
// clang-format on

#include <algorithm>

#include "platform/windows/com_port_names.hpp"
#include "platform/windows/windows_text.hpp"

namespace {

HANDLE native(void* h) { return static_cast<HANDLE>(h); }

// The time the line itself needs for n bytes (start, 8 data and stop bit), in
// whole milliseconds rounded up: a write is bounded by this plus the time-out,
// as the system's output queue on Linux takes a block without waiting.
DWORD line_ms_per_byte(std::uint32_t baud_rate) { return baud_rate == 0 ? 0 : (10'000 + baud_rate - 1) / baud_rate; }

}  // namespace

SerialPort::SerialPort(SerialPort&& o) noexcept
    : handle_(o.handle_), timeout_ms_(o.timeout_ms_), dsr_seen_(o.dsr_seen_), name_(std::move(o.name_)) {
  o.handle_ = nullptr;
}

SerialPort& SerialPort::operator=(SerialPort&& o) noexcept {
  if (this != &o) {
    close();
    handle_ = o.handle_;
    timeout_ms_ = o.timeout_ms_;
    dsr_seen_ = o.dsr_seen_;
    name_ = std::move(o.name_);
    o.handle_ = nullptr;
  }
  return *this;
}

SerialPort::~SerialPort() { close(); }

void SerialPort::close() {
  if (handle_) {
    CloseHandle(native(handle_));
    handle_ = nullptr;
  }
}

Result<SerialPort> SerialPort::open(const std::string& name, std::uint32_t baud_rate, int timeout_ms) {
  if (baud_rate == 0 || timeout_ms < 0) return fail(system_error_text(ERROR_INVALID_PARAMETER));
  // COM10 and above are reachable only through the device namespace.
  const std::string path = name.rfind("\\\\.\\", 0) == 0 ? name : "\\\\.\\" + name;
  // Share mode 0: no other program may open the port while we hold it.
  HANDLE h = CreateFileW(wide(path).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return fail(last_error_text());

  SerialPort port;
  port.handle_ = h;
  port.timeout_ms_ = timeout_ms;
  port.name_ = name;

  DCB dcb{};
  dcb.DCBlength = sizeof dcb;
  if (!GetCommState(h, &dcb)) return fail(last_error_text());
  dcb.BaudRate = baud_rate;
  dcb.ByteSize = 8;
  dcb.Parity = NOPARITY;
  dcb.StopBits = ONESTOPBIT;
  dcb.fBinary = TRUE;
  dcb.fParity = FALSE;
  dcb.fOutxCtsFlow = FALSE;
  dcb.fOutxDsrFlow = FALSE;
  dcb.fDtrControl = DTR_CONTROL_DISABLE;
  dcb.fDsrSensitivity = FALSE;
  dcb.fTXContinueOnXoff = TRUE;
  dcb.fOutX = FALSE;
  dcb.fInX = FALSE;
  dcb.fErrorChar = FALSE;
  dcb.fNull = FALSE;
  dcb.fRtsControl = RTS_CONTROL_DISABLE;
  dcb.fAbortOnError = FALSE;
  if (!SetCommState(h, &dcb)) return fail(last_error_text());
  // DTR and RTS low now, not only from the next state change on.
  (void)EscapeCommFunction(h, CLRDTR);
  (void)EscapeCommFunction(h, CLRRTS);

  // A read returns at once with what is waiting, else waits up to the
  // time-out for the first byte and returns what came; nothing is no error.
  COMMTIMEOUTS timeouts{};
  timeouts.ReadIntervalTimeout = MAXDWORD;
  timeouts.ReadTotalTimeoutMultiplier = MAXDWORD;
  timeouts.ReadTotalTimeoutConstant = static_cast<DWORD>(std::max(timeout_ms, 1));
  timeouts.WriteTotalTimeoutMultiplier = line_ms_per_byte(baud_rate);
  timeouts.WriteTotalTimeoutConstant = static_cast<DWORD>(std::max(timeout_ms, 1));
  if (!SetCommTimeouts(h, &timeouts)) return fail(last_error_text());
  (void)PurgeComm(h, PURGE_RXCLEAR | PURGE_TXCLEAR);
  return port;
}

Result<void> SerialPort::write_all(std::span<const std::uint8_t> data) {
  if (!handle_) return fail(system_error_text(ERROR_INVALID_HANDLE));
  std::size_t done = 0;
  while (done < data.size()) {
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(data.size() - done, 1u << 30));
    DWORD written = 0;
    if (!WriteFile(native(handle_), data.data() + done, chunk, &written, nullptr)) return fail(last_error_text());
    if (written == 0) return fail(system_error_text(ERROR_TIMEOUT));  // the write time-out ran out
    done += written;
  }
  return {};
}

Result<void> SerialPort::flush() {
  if (!handle_) return fail(system_error_text(ERROR_INVALID_HANDLE));
  // FlushFileBuffers may wait without bound on a stalled line; watch the
  // output queue empty instead, within the port's time-out.
  for (int waited = 0;; ++waited) {
    DWORD errors = 0;
    COMSTAT status{};
    if (!ClearCommError(native(handle_), &errors, &status)) return {};  // no queue to see: nothing to wait for
    if (status.cbOutQue == 0 || waited >= std::max(timeout_ms_, 1)) return {};
    Sleep(1);
  }
}

Result<std::size_t> SerialPort::read(std::span<std::uint8_t> buffer) {
  if (!handle_) return fail(system_error_text(ERROR_INVALID_HANDLE));
  DWORD got = 0;
  const DWORD wanted = static_cast<DWORD>(std::min<std::size_t>(buffer.size(), 1u << 30));
  if (!ReadFile(native(handle_), buffer.data(), wanted, &got, nullptr)) {
    const DWORD error = GetLastError();
    if (error == ERROR_TIMEOUT) return std::size_t{0};
    return fail(system_error_text(error));
  }
  return static_cast<std::size_t>(got);
}

// A null-modem pair wires the peer's DTR to our DSR: DSR going low after it
// was seen high is the other program closing its end.
bool SerialPort::peer_gone() {
  if (!handle_) return false;
  DWORD status = 0;
  if (!GetCommModemStatus(native(handle_), &status)) return false;
  if (status & MS_DSR_ON) {
    dsr_seen_ = true;
    return false;
  }
  return dsr_seen_;
}

namespace {

std::wstring registry_text(HKEY key, const wchar_t* value) {
  DWORD type = 0;
  DWORD bytes = 0;
  if (RegQueryValueExW(key, value, nullptr, &type, nullptr, &bytes) != ERROR_SUCCESS || type != REG_SZ) return {};
  std::wstring text(bytes / sizeof(wchar_t) + 1, L'\0');
  if (RegQueryValueExW(key, value, nullptr, &type, reinterpret_cast<BYTE*>(text.data()), &bytes) != ERROR_SUCCESS)
    return {};
  text.resize(wcsnlen(text.c_str(), text.size()));
  return text;
}

// The ports class: every serial port a driver installed and that is present now.
void add_ports_class(std::vector<std::string>& names) {
  HDEVINFO set = SetupDiGetClassDevsW(&GUID_DEVCLASS_PORTS, nullptr, nullptr, DIGCF_PRESENT);
  if (set == INVALID_HANDLE_VALUE) return;
  SP_DEVINFO_DATA device{};
  device.cbSize = sizeof device;
  for (DWORD i = 0; SetupDiEnumDeviceInfo(set, i, &device); ++i) {
    HKEY key = SetupDiOpenDevRegKey(set, &device, DICS_FLAG_GLOBAL, 0, DIREG_DEV, KEY_READ);
    if (key == INVALID_HANDLE_VALUE) continue;
    const std::wstring port = registry_text(key, L"PortName");
    RegCloseKey(key);
    if (!port.empty()) names.push_back(narrow(port));
  }
  SetupDiDestroyDeviceInfoList(set);
}

// The system's serial-port map, which also holds ports of other classes
// (virtual null-modem pairs, modems).
void add_serial_map(std::vector<std::string>& names) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, KEY_READ, &key) != ERROR_SUCCESS) return;
  for (DWORD i = 0;; ++i) {
    wchar_t value_name[256];
    DWORD name_length = 256;
    wchar_t data[256];
    DWORD data_bytes = sizeof data - sizeof(wchar_t);
    DWORD type = 0;
    const LONG rc = RegEnumValueW(key, i, value_name, &name_length, nullptr, &type, reinterpret_cast<BYTE*>(data),
                                  &data_bytes);
    if (rc == ERROR_NO_MORE_ITEMS) break;
    if (rc != ERROR_SUCCESS || type != REG_SZ) continue;
    data[data_bytes / sizeof(wchar_t)] = L'\0';
    names.push_back(narrow(data));
  }
  RegCloseKey(key);
}

}  // namespace

std::vector<std::string> list_serial_ports() {
  std::vector<std::string> names;
  add_ports_class(names);
  add_serial_map(names);
  return com_port_names(std::move(names));
}
