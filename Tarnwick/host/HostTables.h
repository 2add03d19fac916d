// The host function tables (HFTs) through which the plug-in reaches every
// host operation.
//
// The host hands over the Core table at setup; every other table is obtained
// from it by name and minimum version (AcquireHostTables). Each table is a
// C-compatible record of function pointers that starts with its version.
//
// Failures: a host operation that fails does not return. The host resumes at
// the innermost exception frame that the plug-in pushed (HostException.h);
// where no frame is pushed, the failure leaves the plug-in and returns to the
// host.
#pragma once

#include "Tarnwick/host/HostTypes.h"

extern "C" {

// An exception frame as the plug-in pushes it. The host stores the error code
// of a failure in the innermost frame, then calls the frame's restore
// procedure, which resumes the plug-in at the frame's handler and never
// returns to the host.
struct ASExceptionFrame;
using ASRestoreProc = void (*)(ASExceptionFrame* frame);
struct ASExceptionFrame {
    ASErrorCode errorCode;
};

struct CoreHFT {
    ASVersion version;
    // The table named `name` in at least `minimumVersion`, or null.
    const void* (*ASGetHostTable)(ASAtom name, ASVersion minimumVersion);
    ASAtom (*ASAtomFromString)(const char* string);
    // The atom's string, owned by the host, valid for the process's life.
    const char* (*ASAtomGetString)(ASAtom atom);
    ASCallback (*ASCallbackCreate)(ASExtension extension, ASCallback procedure);
    void (*ASPushExceptionFrame)(ASExceptionFrame* frame, ASRestoreProc restore);
    void (*ASPopExceptionFrame)();
    // The code of the failure being handled.
    ASErrorCode (*ASGetExceptionErrorCode)();
    // The host's configuration value of the key, or null; owned by the host.
    const char* (*ASGetConfiguration)(ASAtom key);
};

struct AcroSupportHFT {
    ASVersion version;
    void (*ASGetErrorStringASText)(ASErrorCode code, ASText text);
    void* (*ASmalloc)(std::size_t size);
    void (*ASfree)(void* block);
    ASFileSys (*ASGetDefaultFileSysForPath)(ASAtom pathType, const void* pathSpec);
    ASPathName (*ASFileSysCreatePathName)(ASFileSys fileSys, ASAtom pathType, const void* pathSpec,
                                          const void* additionalData);
    void (*ASFileSysReleasePath)(ASFileSys fileSys, ASPathName pathName);
    // Writes the path's display form into `text`; 0 on success.
    ASInt32 (*ASFileSysDisplayASTextFromPath)(ASFileSys fileSys, ASPathName pathName, ASText text);
    // 0 and an open file in *file, or an error code (this call does not raise).
    ASErrorCode (*ASFileSysOpenFile)(ASFileSys fileSys, ASPathName pathName, ASUns16 mode, ASFile* file);
    ASFileSys (*ASFileGetFileSys)(ASFile file);
    // A new path name of the file, released with ASFileSysReleasePath.
    ASPathName (*ASFileAcquirePathName)(ASFile file);
    ASInt32 (*ASFileClose)(ASFile file);
    ASStm (*ASFileStmWrOpen)(ASFile file, std::size_t bufferSize);
    ASInt32 (*ASStmClose)(ASStm stream);
};

struct ASExtraHFT {
    ASVersion version;
    ASText (*ASTextNew)();
    ASText (*ASTextFromUnicode)(const ASUTF16Val* characters, ASTextFormat format);
    // The text's UTF-16 characters, zero-terminated, valid while the text lives.
    const ASUTF16Val* (*ASTextGetUnicode)(ASText text);
    void (*ASTextDestroy)(ASText text);
    ASCab (*ASCabinetNew)();
    // Copies every entry of `source` into `destination`.
    void (*ASCabinetCopy)(ASCab source, ASCab destination);
    void (*ASCabinetDestroy)(ASCab cabinet);
};

struct PDModelHFT {
    ASVersion version;
    ASInt32 (*PDDocGetNumPages)(PDDoc document);
    PDPage (*PDDocAcquirePage)(PDDoc document, ASInt32 pageIndex);
    void (*PDPageRelease)(PDPage page);
    void (*PDPageEnumInks)(PDPage page, PDInkEnumProc callback, void* clientData, ASBool includeOPI);
    ASFile (*PDDocGetFile)(PDDoc document);
    ASBool (*PDPageMakeSeparations)(PDPage page, PDSeparationParams* params);
    void (*PDDocSave)(PDDoc document, ASUns32 flags, ASPathName pathName, ASFileSys fileSys, void* progressMonitor,
                      void* progressClientData);
    void (*PDDocClose)(PDDoc document);
};

struct AcroViewHFT {
    ASVersion version;
    AVDoc (*AVAppGetActiveDoc)();
    PDDoc (*AVDocGetPDDoc)(AVDoc document);
    AVCursor (*AVSysGetCursor)();
    AVCursor (*AVSysGetStandardCursor)(ASInt32 cursorId);
    void (*AVSysSetCursor)(AVCursor cursor);
    // Shows the alert and returns when the user has closed it: the button pressed.
    ASInt32 (*AVAlertWithParams)(AVAlertParamsRec* params);
    AVMenubar (*AVAppGetMenubar)();
    // The menu of that language-independent name, or null; released with AVMenuRelease.
    AVMenu (*AVMenubarAcquireMenuByName)(AVMenubar menubar, const char* name);
    AVMenuItem (*AVMenuItemNewWithASText)(ASText title, const char* name, AVMenu submenu, ASBool longMenusOnly,
                                          char shortcut, ASUns32 flags, HostBitmap icon, ASExtension owner);
    void (*AVMenuItemSetExecuteProc)(AVMenuItem item, ASCallback procedure, void* clientData);
    void (*AVMenuItemSetComputeEnabledProc)(AVMenuItem item, ASCallback procedure, void* clientData);
    void (*AVMenuAddMenuItem)(AVMenu menu, AVMenuItem item, ASInt32 position);
    void (*AVMenuRelease)(AVMenu menu);
    AVToolBar (*AVAppGetToolBar)();
    AVToolButton (*AVToolBarGetButtonByName)(AVToolBar toolBar, ASAtom name);
    AVToolButton (*AVToolButtonNew)(ASAtom name, HostBitmap icon, ASBool longOnly, ASBool isSeparator);
    void (*AVToolBarAddButton)(AVToolBar toolBar, AVToolButton button, ASBool before, AVToolButton neighbour);
    void (*AVToolButtonSetExecuteProc)(AVToolButton button, ASCallback procedure, void* clientData);
    void (*AVToolButtonSetComputeEnabledProc)(AVToolButton button, ASCallback procedure, void* clientData);
    void (*AVToolButtonSetHelpText)(AVToolButton button, ASText helpText);
    // Calls `callback` once for every to-PDF converter before returning.
    void (*AVConversionEnumToPDFConverters)(AVConversionToPDFEnumProc callback, void* clientData);
    AVConversionStatus (*AVConversionConvertToPDFWithHandler)(AVConversionToPDFHandler handler, ASCab settings,
                                                              ASUns32 flags, ASPathName pathName, ASFileSys fileSys,
                                                              PDDoc* outDocument, void* statusMonitor);
};

// Working colour spaces. Status 0 means success.
struct AcroColorHFT {
    ASVersion version;
    ASUns32 (*ACGetWorkingProfile)(ASInt32 kind, ACProfile* profile);
    ASUns32 (*ACMakeColorString)(ACString* string, const char* text, ASUns32 reserved);
    ASUns32 (*ACGetProfileDescription)(ACProfile profile, ACString* description);
    // Copies at most `maximum` characters into `buffer`; *count receives how many.
    ASUns32 (*ACColorStringAsASCII)(ACString string, char* buffer, ASUns32* count, ASUns32 maximum);
    ASUns32 (*ACReleaseColorString)(ACString string);
    ASUns32 (*ACReleaseProfile)(ACProfile profile);
};

// Tables the plug-in requires but whose operations it never calls.
struct UnusedHFT {
    ASVersion version;
};

// Working-space kinds of ACGetWorkingProfile.
constexpr ASInt32 kACWorkingCMYK = 2;

// --- Start-up records -----------------------------------------------------

constexpr ASVersion kHandshakeVersion2 = MakeHostVersion(2, 0);

using PIExportHFTsProc = ASBool (*)();
using PIImportReplaceAndRegisterProc = ASBool (*)();
using PIInitProc = ASBool (*)();
using PIUnloadProc = ASBool (*)();

// Filled by the plug-in's handshake callback.
struct PIHandshakeRec {
    ASAtom extensionName;
    ASCallback exportHFTs;
    ASCallback importReplaceAndRegister;
    ASCallback init;
    ASCallback unload;
};
using PIHandshakeProc = ASBool (*)(ASVersion handshakeVersion, PIHandshakeRec* record);

// Handed to the plug-in's setup procedure.
struct PISetupRec {
    ASVersion interfaceVersion;
    ASExtension extensionId;
    const CoreHFT* core;
    ASCallback handshake;  // written by the plug-in: its wrapped PIHandshakeProc
};
using PISetupProc = ASBool (*)(ASVersion handshakeVersion, PISetupRec* record);

// The host's Windows data record: the second word is the plug-in's module.
struct PIWindowsData {
    void* reserved;
    void* moduleInstance;
};

// The plug-in's entry point, its library's only export: answers the
// handshake version and gives the setup procedure. Callee-pops on Windows.
#if defined(_WIN32)
#define PI_ENTRY_CALL __stdcall
#else
#define PI_ENTRY_CALL
#endif
using PIMainProc = ASBool(PI_ENTRY_CALL*)(ASVersion hostHandshakeVersion, ASVersion* handshakeVersion,
                                          PISetupProc* setupProc, PIWindowsData* windowsData);
inline constexpr const char* kPlugInMainName = "PlugInMain";

}  // extern "C"

namespace host {

// The tables as the setup procedure obtained them; process-wide, set once.
struct HostTables {
    const CoreHFT* core = nullptr;
    const AcroSupportHFT* acroSupport = nullptr;
    const PDModelHFT* pdModel = nullptr;
    const AcroViewHFT* acroView = nullptr;
    const ASExtraHFT* asExtra = nullptr;
    const AcroColorHFT* acroColor = nullptr;
};

HostTables& Tables();

// Obtains every table the plug-in requires from `core`, each at its minimum
// version. Returns false, leaving the kept tables unchanged, when the host
// lacks one.
bool AcquireHostTables(const CoreHFT* core);

inline const CoreHFT& Core() { return *Tables().core; }
inline const AcroSupportHFT& AcroSupport() { return *Tables().acroSupport; }
inline const PDModelHFT& PDModel() { return *Tables().pdModel; }
inline const AcroViewHFT& AcroView() { return *Tables().acroView; }
inline const ASExtraHFT& ASExtra() { return *Tables().asExtra; }
inline const AcroColorHFT& AcroColor() { return *Tables().acroColor; }

}  // namespace host
