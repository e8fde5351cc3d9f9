/*
 * Shows the shell's file-open dialog for the given filters and returns the chosen path as UTF-8,
 * an empty optional when nothing is chosen, or a French error text; ComScope holds COM for the
 * call and Released frees each interface on return.
 */
#include "platform/file_dialog.hpp"

#include <windows.h>
#include <shobjidl.h>

#include "platform/windows/windows_text.hpp"

namespace {

// COM for the calling thread while the dialog is up; the GUI thread may
// already have it, in which case this leaves it as it was.
class ComScope {
 public:
  ComScope() : result_(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE)) {}
  ~ComScope() {
    // S_FALSE, meaning COM was already on in this apartment, counts as success and is balanced; a
    // failed call, such as one made from another apartment model, is not.
    if (SUCCEEDED(result_)) CoUninitialize();
  }
  ComScope(const ComScope&) = delete;
  ComScope& operator=(const ComScope&) = delete;

 private:
  HRESULT result_;
};

template <class T>
struct Released {
  T* p = nullptr;
  ~Released() {
    if (p) p->Release();
  }
};

}  // namespace

// Extensions {"wav", "flac"} give "*.wav;*.flac"; no extensions give an empty string.
std::string file_dialog_patterns(const FileFilter& filter) {
  std::string out;
  for (const auto& e : filter.extensions) {
    if (!out.empty()) out += ';';
    out += "*." + e;
  }
  return out;
}

Result<std::optional<std::string>> pick_file(const std::vector<FileFilter>& filters) {
  // Declared before the interface holders, so they are released before COM is uninitialized.
  ComScope com;
  Released<IFileOpenDialog> dialog;
  HRESULT hr = CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER, IID_IFileOpenDialog,
                                reinterpret_cast<void**>(&dialog.p));
  if (FAILED(hr)) return fail("Dialogue de fichier indisponible : " + system_error_text(static_cast<DWORD>(hr)));

  // Filled completely before the specs take their c_str pointers, and kept alive until Show
  // returns.
  std::vector<std::wstring> names;
  std::vector<std::wstring> patterns;
  for (const auto& f : filters) {
    names.push_back(wide(f.name));
    patterns.push_back(wide(file_dialog_patterns(f)));
  }
  std::vector<COMDLG_FILTERSPEC> specs;
  for (std::size_t i = 0; i < filters.size(); ++i) specs.push_back({names[i].c_str(), patterns[i].c_str()});
  if (!specs.empty()) dialog.p->SetFileTypes(static_cast<UINT>(specs.size()), specs.data());

  DWORD options = 0;
  dialog.p->GetOptions(&options);
  dialog.p->SetOptions(options | FOS_FORCEFILESYSTEM | FOS_FILEMUSTEXIST | FOS_PATHMUSTEXIST);
  hr = dialog.p->Show(nullptr);
  if (hr == HRESULT_FROM_WIN32(ERROR_CANCELLED)) return std::optional<std::string>{};
  if (FAILED(hr)) return fail("Dialogue de fichier indisponible : " + system_error_text(static_cast<DWORD>(hr)));

  Released<IShellItem> item;
  // A missing result, or a path outside the file system, counts as no choice rather than an error.
  if (FAILED(dialog.p->GetResult(&item.p))) return std::optional<std::string>{};
  wchar_t* path = nullptr;
  if (FAILED(item.p->GetDisplayName(SIGDN_FILESYSPATH, &path)) || !path) return std::optional<std::string>{};
  std::string chosen = narrow(path);
  CoTaskMemFree(path);
  return std::optional<std::string>{std::move(chosen)};
}
