; The setup program of Orvane for Windows, made by `make windows-installer`:
;   makensis -DVERSION=.. -DBUILD_DIR=.. -DOUTFILE=.. -DTYPES_FILE=.. orvane.nsi
; It installs for the current user (under %LOCALAPPDATA%\Programs) or for all users (under
; Program Files), adds a Start menu entry and "Open with Orvane" on folders and on the photo
; types the scan takes, and an uninstaller that leaves the photographer's projects (the
; app-data folder) where they are.
; A 64-bit setup program, like the program it installs (and so Wine without its 32-bit part runs it).
Target amd64-unicode
!define APP "Orvane"
!define PUBLISHER "Orvane"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${APP}"

!define MULTIUSER_EXECUTIONLEVEL Highest
!define MULTIUSER_MUI
!define MULTIUSER_INSTALLMODE_COMMANDLINE
!define MULTIUSER_USE_PROGRAMFILES64
!define MULTIUSER_INSTALLMODE_INSTDIR "${APP}"
!define MULTIUSER_INSTALLMODE_INSTALL_REGISTRY_KEY "Software\${APP}"
!define MULTIUSER_INSTALLMODE_INSTALL_REGISTRY_VALUENAME "InstallDir"
!define MULTIUSER_INSTALLMODE_UNINSTALL_REGISTRY_KEY "Software\${APP}"
!define MULTIUSER_INSTALLMODE_UNINSTALL_REGISTRY_VALUENAME "InstallDir"
!include MultiUser.nsh
!include MUI2.nsh
!include x64.nsh

Name "${APP} ${VERSION}"
OutFile "${OUTFILE}"
RequestExecutionLevel user

!insertmacro MULTIUSER_PAGE_INSTALLMODE
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

; The photo types, one `!insertmacro PHOTO_TYPE .ext` a line (made from the scan's list).
!macro OPEN_WITH key
  WriteRegStr SHCTX "Software\Classes\${key}\shell\${APP}" "" "Open with ${APP}"
  WriteRegStr SHCTX "Software\Classes\${key}\shell\${APP}" "Icon" '"$INSTDIR\orvane.exe",0'
  WriteRegStr SHCTX "Software\Classes\${key}\shell\${APP}\command" "" '"$INSTDIR\orvane.exe" "%1"'
!macroend
!macro PHOTO_TYPE extension
  !insertmacro OPEN_WITH "SystemFileAssociations\${extension}"
!macroend
!macro UN_PHOTO_TYPE extension
  DeleteRegKey SHCTX "Software\Classes\SystemFileAssociations\${extension}\shell\${APP}"
!macroend

Function .onInit
  !insertmacro MULTIUSER_INIT
  ${IfNot} ${RunningX64}
    MessageBox MB_ICONSTOP "${APP} needs a 64-bit Windows."
    Abort
  ${EndIf}
FunctionEnd

Function un.onInit
  !insertmacro MULTIUSER_UNINIT
FunctionEnd

Section "${APP}"
  SetOutPath "$INSTDIR"
  File "${BUILD_DIR}\orvane.exe"
  File "${BUILD_DIR}\orvane-worker.exe"
  File "${BUILD_DIR}\liborvane_image_codecs.dll"
  File "${BUILD_DIR}\libvips-42.dll"
  File "${BUILD_DIR}\libwinpthread-1.dll"
  File "${BUILD_DIR}\libgcc_s_seh-1.dll"
  File "${BUILD_DIR}\libgomp-1.dll"
  SetOutPath "$INSTDIR\frontend_dist"
  File /r "${BUILD_DIR}\frontend_dist\browser"
  SetOutPath "$INSTDIR\models"
  File "${BUILD_DIR}\models\face_landmarker.task"
  File "${BUILD_DIR}\models\face_detection_full_range.tflite"

  CreateShortcut "$SMPROGRAMS\${APP}.lnk" "$INSTDIR\orvane.exe"
  !insertmacro OPEN_WITH "Directory"
  !include "${TYPES_FILE}"

  WriteUninstaller "$INSTDIR\uninstall.exe"
  WriteRegStr SHCTX "Software\${APP}" "InstallDir" "$INSTDIR"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayName" "${APP}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayIcon" '"$INSTDIR\orvane.exe",0'
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe" /$MultiUser.InstallMode'
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

; Only what the setup put there goes: the projects, settings and thumbnails in the app-data
; and temporary folders stay.
Section "Uninstall"
  Delete "$SMPROGRAMS\${APP}.lnk"
  DeleteRegKey SHCTX "Software\Classes\Directory\shell\${APP}"
  !include "${TYPES_FILE}.un"
  RMDir /r "$INSTDIR\frontend_dist"
  RMDir /r "$INSTDIR\models"
  Delete "$INSTDIR\orvane.exe"
  Delete "$INSTDIR\orvane-worker.exe"
  Delete "$INSTDIR\*.dll"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  DeleteRegKey SHCTX "Software\${APP}"
  DeleteRegKey SHCTX "${UNINSTALL_KEY}"
SectionEnd
