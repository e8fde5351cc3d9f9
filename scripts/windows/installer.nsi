; The installer of the Windows program, made by scripts/windows/make-installer.sh:
;   makensis -DVERSION=16.1.0 -DFILES=files.nsh -DOUTFILE=setup_zorvane_v16.1.0.exe installer.nsi
; It puts station.exe, its DLLs and fonts under Program Files, writes an
; uninstaller, and adds a Start-menu shortcut that starts the program in the
; operator's own folder under %LOCALAPPDATA%: the program keeps its database,
; CSV files, info.txt, samples/ and waterfall history in its working folder,
; and Program Files is not writable for the operator.
; FILES defines the macros InstallFiles and RemoveFiles, made from the build
; folder's list, so that the uninstaller removes only what was installed.
Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma

!include "MUI2.nsh"
!include "${FILES}"

!define PRODUCT "Zorvane"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${PRODUCT}"

Name "${PRODUCT} ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\${PRODUCT}"
RequestExecutionLevel admin

!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "French"

; The working folder is made here rather than by the program: a shortcut whose
; folder is missing cannot start it, and the program takes no argument or
; environment variable that would name another one. It belongs to the user
; who installs, as the shortcut in that user's Start menu does.
Section
  SetShellVarContext current
  !insertmacro InstallFiles
  WriteUninstaller "$INSTDIR\uninstall.exe"

  CreateDirectory "$LOCALAPPDATA\${PRODUCT}"
  SetOutPath "$LOCALAPPDATA\${PRODUCT}"  ; the shortcut's working folder
  CreateDirectory "$SMPROGRAMS\${PRODUCT}"
  CreateShortcut "$SMPROGRAMS\${PRODUCT}\${PRODUCT}.lnk" "$INSTDIR\station.exe"

  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\station.exe"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

; The operator's database and files stay: the working folder goes only when
; the program never wrote anything there.
Section "Uninstall"
  SetShellVarContext current
  !insertmacro RemoveFiles
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"

  Delete "$SMPROGRAMS\${PRODUCT}\${PRODUCT}.lnk"
  RMDir "$SMPROGRAMS\${PRODUCT}"
  RMDir "$LOCALAPPDATA\${PRODUCT}"

  DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
