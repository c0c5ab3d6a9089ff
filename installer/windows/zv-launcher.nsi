; The per-user Windows installer, built by scripts/package with makensis:
;   makensis -DVERSION=0.1.11 -DLAUNCHER=...\zv-launcher.exe -DCLI=...\zv-launcher-cli.exe
;            -DLOADER=...\WebView2Loader.dll -DICON=...\zv-emu-launcher.ico -DOUTFILE=... zv-launcher.nsi
; It installs into the user's own programs folder, which the launcher's self-update can write
; without elevation. The URL scheme is registered by the launcher at its first start.
; The uninstaller keeps user_settings.json unless started with /PURGE.
; A 64-bit installer for a 64-bit launcher (and for a Wine without 32-bit support).
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel user

!include "FileFunc.nsh"
!include "LogicLib.nsh"

!define PRODUCT "ZV Emulator Launcher"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\ZVEmulatorLauncher"
!define SCHEME_KEY "Software\Classes\zv-emu-launcher"

Name "${PRODUCT}"
OutFile "${OUTFILE}"
Icon "${ICON}"
UninstallIcon "${ICON}"
InstallDir "$LOCALAPPDATA\Programs\${PRODUCT}"
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
VIProductVersion "${VERSION}.0"
VIAddVersionKey "ProductName" "${PRODUCT}"
VIAddVersionKey "FileDescription" "${PRODUCT} installer"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "CompanyName" "Kindred"
VIAddVersionKey "LegalCopyright" "Kindred and the Zentrovane community"

Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

Function .onInit
  SetShellVarContext current
FunctionEnd

Function un.onInit
  SetShellVarContext current
FunctionEnd

Section "Install"
  SetOutPath "$INSTDIR"
  File "/oname=zv-launcher.exe" "${LAUNCHER}"
  File "/oname=zv-launcher-cli.exe" "${CLI}"
  File "/oname=WebView2Loader.dll" "${LOADER}"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  CreateShortCut "$SMPROGRAMS\${PRODUCT}.lnk" "$INSTDIR\zv-launcher.exe"

  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "Kindred"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\zv-launcher.exe"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section "Uninstall"
  Delete "$INSTDIR\zv-launcher.exe"
  ; What a self-update leaves beside the executable.
  Delete "$INSTDIR\zv-launcher.exe.old"
  Delete "$INSTDIR\zv-launcher.exe.new"
  Delete "$INSTDIR\zv-launcher-cli.exe"
  Delete "$INSTDIR\WebView2Loader.dll"
  Delete "$INSTDIR\uninstall.exe"
  ; The web view's profile (a cache), kept apart from the install folder.
  RMDir /r "$LOCALAPPDATA\${PRODUCT}\WebView2"
  RMDir "$LOCALAPPDATA\${PRODUCT}"
  Delete "$SMPROGRAMS\${PRODUCT}.lnk"
  DeleteRegKey HKCU "${SCHEME_KEY}"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
  ${GetParameters} $0
  ClearErrors
  ${GetOptions} $0 "/PURGE" $1
  ${IfNot} ${Errors}
    Delete "$INSTDIR\user_settings.json"
  ${EndIf}
  ; Stays while the player's settings are in it.
  RMDir "$INSTDIR"
SectionEnd
