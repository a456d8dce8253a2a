; The Windows installer: the game for one player, with no administrator
; rights asked, a Start-menu shortcut, and an uninstaller that Settings ›
; Apps lists. /S installs (and the uninstaller's /S removes) without a
; window. packaging/windows/make_package.sh runs it:
;
;   makensis -INPUTCHARSET UTF8 -DVERSION=1.2.3 -DEXE=orvanel.exe -DLICENSE=LICENSE \
;     -DICON=orvanel.ico -DOUTFILE=orvanel-1.2.3-setup.exe orvanel.nsi
;
; The same inputs give the same bytes: no file's time is stored
; (SetDateSave off), the compressor is deterministic, and makensis writes
; no time of its own. The uninstaller is written on the player's machine.

!ifndef VERSION | EXE | LICENSE | ICON | OUTFILE
  !error "make_package.sh defines VERSION, EXE, LICENSE, ICON and OUTFILE"
!endif

; 64-bit: the game is, and a 32-bit installer would be the only 32-bit
; program of the release.
Target amd64-unicode
ManifestDPIAware true
; Per player: no elevation prompt, and nothing outside the player's folders.
RequestExecutionLevel user
SetCompressor /SOLID lzma
SetDateSave off
; The uninstaller's record, where Settings › Apps looks for it, under the
; id the game's window class and the Linux desktop files use too.
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\io.github.orvanel.orvanel"

Name "Orvanel"
OutFile "${OUTFILE}"
Icon "${ICON}"
UninstallIcon "${ICON}"
BrandingText "Orvanel ${VERSION}"
InstallDir "$LOCALAPPDATA\Programs\Orvanel"
; A later installer goes where the first one went.
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
ShowInstDetails nevershow
ShowUninstDetails nevershow

; The installer's own version, as Explorer shows it.
VIProductVersion "${VERSION}.0"
VIFileVersion "${VERSION}.0"
VIAddVersionKey "ProductName" "Orvanel"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "FileDescription" "Orvanel ${VERSION} setup"
VIAddVersionKey "CompanyName" "The Orvanel developers"
VIAddVersionKey "LegalCopyright" "Copyright (c) 2026 The Orvanel developers. MIT License."

Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

Section
  SetOutPath "$INSTDIR"
  File "/oname=orvanel.exe" "${EXE}"
  File "/oname=LICENSE.txt" "${LICENSE}"
  WriteUninstaller "$INSTDIR\uninstall.exe"

  ; The game saves its screenshots and recordings in its working folder,
  ; so the shortcut starts it in a folder of the player's pictures, made
  ; here, never in the install folder. CreateShortcut takes the working
  ; folder from SetOutPath.
  CreateDirectory "$PICTURES\Orvanel"
  SetOutPath "$PICTURES\Orvanel"
  CreateShortcut "$SMPROGRAMS\Orvanel.lnk" "$INSTDIR\orvanel.exe" "" "$INSTDIR\orvanel.exe" 0 SW_SHOWNORMAL "" \
    "A small isometric puzzle game about balancing a planetary system"

  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "Orvanel"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "The Orvanel developers"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\orvanel.exe"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section "Uninstall"
  Delete "$SMPROGRAMS\Orvanel.lnk"
  Delete "$INSTDIR\orvanel.exe"
  Delete "$INSTDIR\LICENSE.txt"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  ; The player's screenshots and recordings are theirs: the folder goes
  ; only if it is empty.
  RMDir "$PICTURES\Orvanel"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
SectionEnd
