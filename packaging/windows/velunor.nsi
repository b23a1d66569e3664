; The Velunor setup: one user's copy in %LOCALAPPDATA%\Programs\Velunor, no administrator needed.
; Made by scripts/windows-package with makensis, which passes:
;   VERSION   the project version (0.7)
;   STAGE     the folder holding velunor.exe, LICENCE.txt and velunor.ico
;   OUTFILE   the setup to write
;   SIGN_COMMAND  (when signing) a command that signs the file it is given, for the uninstaller
; The pages are Simplified Chinese, or English on a Windows in another language. The program
; keeps its lists in %LOCALAPPDATA%\Velunor (an older copy kept them in the program folder): the
; uninstaller removes only the files the setup put there, never the user's data, and the folder
; only when nothing else is left in it.

Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel user
!ifdef SIGN_COMMAND
  !uninstfinalize '"${SIGN_COMMAND}" "%1"'
!endif
ManifestDPIAware true
ManifestSupportedOS all

!include MUI2.nsh
!include FileFunc.nsh
!include LogicLib.nsh
!include Sections.nsh
!include WinMessages.nsh

!define NAME "Velunor"
!define PUBLISHER "Velunor developers"
!define WINDOW_CLASS "VelunorWindow"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Velunor"
!define RUN_KEY "Software\Microsoft\Windows\CurrentVersion\Run"

Name "${NAME}"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\Velunor"
BrandingText "${NAME} ${VERSION}"
ShowInstDetails hide
ShowUninstDetails hide

VIProductVersion "${VERSION}.0.0"
VIAddVersionKey /LANG=2052 "ProductName" "${NAME}"
VIAddVersionKey /LANG=2052 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=2052 "LegalCopyright" "Copyright 2026 ${PUBLISHER}"
VIAddVersionKey /LANG=2052 "FileDescription" "${NAME} 安装程序"
VIAddVersionKey /LANG=2052 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=2052 "ProductVersion" "${VERSION}"

!define MUI_ICON "${STAGE}\velunor.ico"
!define MUI_UNICON "${STAGE}\velunor.ico"
!define MUI_ABORTWARNING
!define MUI_COMPONENTSPAGE_NODESC
!define MUI_FINISHPAGE_RUN "$INSTDIR\velunor.exe"

!insertmacro MUI_PAGE_LICENSE "${STAGE}\LICENCE.txt"
!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES

; The first language is the one used where the system's matches none of them.
!insertmacro MUI_LANGUAGE "SimpChinese"
!insertmacro MUI_LANGUAGE "English"

LangString SectionProgram ${LANG_SIMPCHINESE} "Velunor"
LangString SectionProgram ${LANG_ENGLISH} "Velunor"
LangString SectionAutostart ${LANG_SIMPCHINESE} "开机时启动"
LangString SectionAutostart ${LANG_ENGLISH} "Start at login"
LangString StillRunning ${LANG_SIMPCHINESE} "Velunor 仍在运行，请退出后点“重试”。"
LangString StillRunning ${LANG_ENGLISH} "Velunor is still running. Exit it, then choose Retry."

; Asks a running Velunor to close as a user would close it (WM_CLOSE to each of its windows: the
; program saves its lists on the way out), then waits until its program file is free. When it
; does not end, the user may try again or give up; a silent run gives up and fails.
!macro CLOSE_VELUNOR un
Function ${un}CloseVelunor
  Push $0
  Push $1
  retry:
  StrCpy $1 0
  ${Do}
    FindWindow $0 "${WINDOW_CLASS}" ""
    ${If} $0 = 0
      ${Break}
    ${EndIf}
    SendMessage $0 ${WM_CLOSE} 0 0 /TIMEOUT=5000
    Sleep 200
    IntOp $1 $1 + 1
  ${LoopUntil} $1 >= 50
  ; The process ends after its windows; until then its program file cannot be written.
  StrCpy $1 0
  ${Do}
    ${IfNot} ${FileExists} "$INSTDIR\velunor.exe"
      ${Break}
    ${EndIf}
    ClearErrors
    FileOpen $0 "$INSTDIR\velunor.exe" a
    ${IfNot} ${Errors}
      FileClose $0
      ${Break}
    ${EndIf}
    Sleep 200
    IntOp $1 $1 + 1
    ${If} $1 >= 50
      MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "$(StillRunning)" /SD IDCANCEL IDRETRY retry
      SetErrorLevel 2
      Quit
    ${EndIf}
  ${Loop}
  Pop $1
  Pop $0
FunctionEnd
!macroend
!insertmacro CLOSE_VELUNOR ""
!insertmacro CLOSE_VELUNOR "un."

Section "$(SectionProgram)" SecProgram
  SectionIn RO
  Call CloseVelunor
  SetOutPath "$INSTDIR"
  File "${STAGE}\velunor.exe"
  File "${STAGE}\LICENCE.txt"
  WriteUninstaller "$INSTDIR\uninstall.exe"

  SetShellVarContext current
  CreateShortcut "$SMPROGRAMS\Velunor.lnk" "$INSTDIR\velunor.exe" "" "$INSTDIR\velunor.exe" 0

  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${NAME}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\velunor.exe,0"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
  ; The installed files' size, in KiB.
  StrCpy $0 0
  ${GetSize} "$INSTDIR" "/M=velunor.exe /S=0K /G=0" $1 $2 $3
  IntOp $0 $0 + $1
  ${GetSize} "$INSTDIR" "/M=LICENCE.txt /S=0K /G=0" $1 $2 $3
  IntOp $0 $0 + $1
  ${GetSize} "$INSTDIR" "/M=uninstall.exe /S=0K /G=0" $1 $2 $3
  IntOp $0 $0 + $1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

Section /o "$(SectionAutostart)" SecAutostart
  WriteRegStr HKCU "${RUN_KEY}" "Velunor" '"$INSTDIR\velunor.exe"'
SectionEnd

; Without the start at login chosen, a value an earlier install wrote goes.
Section "-Autostart off"
  ${IfNot} ${SectionIsSelected} ${SecAutostart}
    DeleteRegValue HKCU "${RUN_KEY}" "Velunor"
  ${EndIf}
SectionEnd

Function .onInit
  SetShellVarContext current
  ; An update keeps the user's choice: start at login stays on where it is on. A silent install
  ; turns it on with /AUTOSTART.
  ClearErrors
  ReadRegStr $0 HKCU "${RUN_KEY}" "Velunor"
  ${IfNot} ${Errors}
    !insertmacro SelectSection ${SecAutostart}
  ${EndIf}
  ${GetParameters} $0
  ClearErrors
  ${GetOptions} $0 "/AUTOSTART" $1
  ${IfNot} ${Errors}
    !insertmacro SelectSection ${SecAutostart}
  ${EndIf}
FunctionEnd

Section "Uninstall"
  Call un.CloseVelunor
  SetShellVarContext current
  Delete "$SMPROGRAMS\Velunor.lnk"
  DeleteRegValue HKCU "${RUN_KEY}" "Velunor"
  Delete "$INSTDIR\velunor.exe"
  Delete "$INSTDIR\LICENCE.txt"
  Delete "$INSTDIR\uninstall.exe"
  ; Only when empty: a data.db an older copy kept here stays, with its folder.
  RMDir "$INSTDIR"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
SectionEnd

Function un.onInit
  SetShellVarContext current
FunctionEnd
