// Scalar types, opaque handles and the records that cross the host boundary.
//
// Every declaration here is C-compatible: the host hands the plug-in tables of
// plain function pointers (HostTables.h) whose arguments are these types.
// Handles are opaque pointers owned by the host; the plug-in only passes them
// back. Records that the plug-in fills for the host keep the host's field
// order; in a 32-bit build their sizes and offsets are exactly the host's,
// which the static_asserts below check.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

using ASBool = std::uint16_t;  // host booleans are 16 bits wide
using ASAtom = std::uint16_t;
using ASInt16 = std::int16_t;
using ASUns16 = std::uint16_t;
using ASInt32 = std::int32_t;
using ASUns32 = std::uint32_t;
using ASErrorCode = std::int32_t;
using ASUTF16Val = char16_t;  // one UTF-16 code unit, on every platform
using ASTextFormat = std::int32_t;
// A table version: major version in the high 16 bits, minor in the low 16.
using ASVersion = std::uint32_t;

constexpr ASBool kASTrue = 1;
constexpr ASBool kASFalse = 0;
constexpr ASAtom kASAtomNull = 0xFFFF;
constexpr ASTextFormat kUTF16HostEndian = 1;

constexpr ASVersion MakeHostVersion(std::uint16_t major, std::uint16_t minor)
{
    return (static_cast<ASVersion>(major) << 16) | minor;
}

// Opaque host handles. The host defines the structures; the plug-in never
// looks inside.
struct ASTextObject;
struct ASFileSysObject;
struct ASPathNameObject;
struct ASFileObject;
struct ASStmObject;
struct ASCabObject;
struct ASExtensionObject;
struct PDDocObject;
struct PDPageObject;
struct AVDocObject;
struct AVMenubarObject;
struct AVMenuObject;
struct AVMenuItemObject;
struct AVToolBarObject;
struct AVToolButtonObject;
struct AVCursorObject;
struct AVWindowObject;
struct ACProfileObject;
struct ACStringObject;
struct HostBitmapObject;

using ASText = ASTextObject*;
using ASFileSys = ASFileSysObject*;
using ASPathName = ASPathNameObject*;
using ASFile = ASFileObject*;
using ASStm = ASStmObject*;
using ASCab = ASCabObject*;
using ASExtension = ASExtensionObject*;
using PDDoc = PDDocObject*;
using PDPage = PDPageObject*;
using AVDoc = AVDocObject*;
using AVMenubar = AVMenubarObject*;
using AVMenu = AVMenuObject*;
using AVMenuItem = AVMenuItemObject*;
using AVToolBar = AVToolBarObject*;
using AVToolButton = AVToolButtonObject*;
using AVCursor = AVCursorObject*;
using AVWindow = AVWindowObject*;
using ACProfile = ACProfileObject*;
using ACString = ACStringObject*;
// A bitmap of the plug-in's module (HBITMAP on Windows).
using HostBitmap = HostBitmapObject*;

// A host procedure handed over as an opaque callback (ASCallbackCreate).
using ASCallback = void (*)();

// Modes of ASFileSysOpenFile.
constexpr ASUns16 ASFILE_READ = 1;
constexpr ASUns16 ASFILE_WRITE = 2;
constexpr ASUns16 ASFILE_CREATE = 4;

// Save flags of PDDocSave.
constexpr ASUns32 PDSaveFull = 0x01;
constexpr ASUns32 PDSaveLinearized = 0x04;

// Conversion status of AVConversionConvertToPDFWithHandler.
using AVConversionStatus = std::uint16_t;
constexpr AVConversionStatus kAVConversionFailed = 0;
constexpr AVConversionStatus kAVConversionSuccess = 1;
constexpr AVConversionStatus kAVConversionCancelled = 2;

// Alert icons of AVAlertWithParams.
constexpr ASInt32 kAlertIconStop = 1;
constexpr ASInt32 kAlertIconNote = 3;

// The host's wait cursor among its standard cursors.
constexpr ASInt32 kWaitCursorId = 1112;

// One ink that a page uses, as the host reports it to PDPageEnumInks.
// The plug-in reads the name and copies the record whole; the rest is the
// host's own.
struct PDInkRec {
    ASInt32 size;
    ASAtom inkName;
    std::uint8_t hostFields[46];
};

// One plate of a page's separation: which ink, and where the host writes it.
// The fixed values the plug-in sends are the host's to interpret; the fields
// are named after what this host does with them.
struct PDPlateRec {
    ASInt32 size;               // 0
    ASAtom inkName;             // 4
    std::uint8_t option6;       // 6
    std::uint8_t option7;       // 7
    ASInt32 option8;            // 8
    ASStm stream;               // 12: the plate is written here
    ASFile file;                // 16: the file under the stream
    ASPathName pathName;        // 20: that file's path
    float screenFrequency;      // 24: -1 leaves the host's default
    float screenAngle;          // 28: -1 leaves the host's default
    std::uint8_t reserved[16];  // 32
};

// The parameters of PDPageMakeSeparations. The options are fixed values
// whose meaning is the host's; they are named after their offsets.
struct PDSeparationParams {
    ASInt32 size;               // 0
    ASInt32 option4;            // 4
    ASInt16 option8;            // 8
    ASInt16 option10;           // 10
    ASInt16 option12;           // 12
    ASInt16 option14;           // 14
    ASInt16 option16;           // 16
    ASInt16 option18;           // 18
    ASInt16 option20;           // 20
    ASInt16 option22;           // 22
    ASInt16 option24;           // 24
    ASInt16 padding26;          // 26
    ASInt32 option28;           // 28
    ASInt16 option32;           // 32
    char profileName[256];      // 34: the working CMYK profile, zero-terminated
    ASInt16 option290;          // 290
    ASInt32 plateCount;         // 292
    PDPlateRec** plates;        // 296: array of plateCount record addresses
    ASInt32 option300;          // 300
    ASInt16 option304;          // 304
    ASInt16 option306;          // 306
    ASInt16 option308;          // 308
    ASInt16 padding310;         // 310
    ASInt32 option312;          // 312
    ASInt16 option316;          // 316
    std::uint8_t reserved[14];  // 318
};

// The record of AVAlertWithParams: up to three buttons and a check box.
struct AVAlertParamsRec {
    ASInt32 size;           // 0
    AVWindow parentWindow;  // 4
    ASText windowTitle;     // 8
    ASInt32 iconType;       // 12
    ASText message;         // 16
    ASBool beep;            // 20
    ASUns16 padding22;      // 22: the host keeps each flag in a 32-bit slot
    ASBool button1Shown;    // 24
    ASText button1Title;    // 28
    ASBool button2Shown;    // 32
    ASText button2Title;    // 36
    ASBool button3Shown;    // 40
    ASText button3Title;    // 44
    ASText checkBoxTitle;   // 48
    ASBool* checkBoxState;  // 52
    ASInt32 reserved[3];    // 56
};

// A to-PDF converter of the host.
using AVConversionDefaultSettingsProc = ASCab (*)(const char* uniqueID, void* clientData);
struct AVConversionToPDFHandlerRec {
    const char* uniqueID;                             // zero-terminated
    AVConversionDefaultSettingsProc defaultSettings;  // may be null
    void* clientData;                                 // the converter's own data
};
using AVConversionToPDFHandler = AVConversionToPDFHandlerRec*;

// Callbacks the host calls.
using PDInkEnumProc = ASBool (*)(PDInkRec* ink, void* clientData);
using AVConversionToPDFEnumProc = ASBool (*)(AVConversionToPDFHandler handler, void* clientData);
using AVExecuteProc = void (*)(void* clientData);
using AVComputeEnabledProc = ASBool (*)(void* clientData);

}  // extern "C"

static_assert(sizeof(PDInkRec) == 52);
#if UINTPTR_MAX == 0xFFFFFFFFu
static_assert(sizeof(PDPlateRec) == 48);
static_assert(offsetof(PDPlateRec, inkName) == 4);
static_assert(offsetof(PDPlateRec, option8) == 8);
static_assert(offsetof(PDPlateRec, stream) == 12);
static_assert(offsetof(PDPlateRec, file) == 16);
static_assert(offsetof(PDPlateRec, pathName) == 20);
static_assert(offsetof(PDPlateRec, screenFrequency) == 24);
static_assert(offsetof(PDPlateRec, reserved) == 32);

static_assert(sizeof(PDSeparationParams) == 332);
static_assert(offsetof(PDSeparationParams, option28) == 28);
static_assert(offsetof(PDSeparationParams, profileName) == 34);
static_assert(offsetof(PDSeparationParams, option290) == 290);
static_assert(offsetof(PDSeparationParams, plateCount) == 292);
static_assert(offsetof(PDSeparationParams, plates) == 296);
static_assert(offsetof(PDSeparationParams, option300) == 300);
static_assert(offsetof(PDSeparationParams, option312) == 312);
static_assert(offsetof(PDSeparationParams, reserved) == 318);

static_assert(sizeof(AVAlertParamsRec) == 68);
static_assert(offsetof(AVAlertParamsRec, windowTitle) == 8);
static_assert(offsetof(AVAlertParamsRec, iconType) == 12);
static_assert(offsetof(AVAlertParamsRec, message) == 16);
static_assert(offsetof(AVAlertParamsRec, beep) == 20);
static_assert(offsetof(AVAlertParamsRec, button1Shown) == 24);
static_assert(offsetof(AVAlertParamsRec, button1Title) == 28);
static_assert(offsetof(AVAlertParamsRec, button2Shown) == 32);
#endif
