// The host core: what every host of ours shares, whatever renders its
// documents. It serves the host function tables to plug-ins, and keeps
// atoms, texts, file systems and path names, files and streams, memory,
// cabinets, the user interface a plug-in registers into (menus, tool bar,
// cursors, alerts), the configuration, the working colour profile, and host
// errors with their exception frames.
//
// Documents, their inks and separations, and the to-PDF converters are the
// DocumentModel's, a seam each host fills in its own way (DocumentModel.h).
//
// The core counts every host call, can be told to raise a host error at any
// one of them, and reports every object a plug-in obtained and has not given
// back, so that tests can hold an operation to its releases.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "hostcore/HostObjects.h"

namespace hostcore {

class DocumentModel;

// Error codes of our hosts. The plug-in treats every code alike: it shows the
// host's message for it.
enum HostErrorCode : ASErrorCode {
    kErrorGeneral = 0x40000001,
    kErrorNoMemory = 0x40000002,
    kErrorBadParameter = 0x40000003,
    kErrorFileOpen = 0x40010001,
    kErrorFileRead = 0x40010002,
    kErrorFileWrite = 0x40010003,
    kErrorDiskFull = 0x40010004,
    kErrorFolderNotWritable = 0x40010005,
    kErrorBadDocument = 0x40020001,
    kErrorEncryptedDocument = 0x40020002,
    kErrorConversion = 0x40020003,
    kErrorPageTooComplex = 0x40020004,  // a page needs more work than the host allows
    kErrorInjected = 0x4FFF0001,        // raised on request by a test
};

// Thrown by the core when a host error is raised where no plug-in frame is
// pushed. The host catches it where it called into the plug-in.
struct UnhandledHostError {
    ASErrorCode code;
};

// One alert as the plug-in asked for it, read from its record.
struct AlertRecord {
    std::u16string title;
    ASInt32 iconType = 0;
    std::u16string message;
    std::u16string buttonTitle;
    bool beep = false;
    bool firstButtonShown = false;
    bool otherFieldsClear = false;  // every field the plug-in did not set is zero
    ASInt32 recordSize = 0;
    ASInt32 cursorId = 0;             // the cursor shown while the alert was up
    std::vector<std::uint8_t> bytes;  // the whole record, byte for byte
    // The record's texts by their handles.
    ASText titleText = nullptr;
    ASText messageText = nullptr;
    ASText buttonTitleText = nullptr;
};

// What a plug-in obtained and has not given back.
struct LiveObjects {
    std::size_t texts = 0;
    std::size_t pathNames = 0;
    std::size_t files = 0;
    std::size_t streams = 0;
    std::size_t blocks = 0;
    std::size_t cabinets = 0;
    std::size_t pages = 0;
    std::size_t convertedDocuments = 0;
    std::size_t profiles = 0;
    std::size_t colorStrings = 0;
    std::size_t menus = 0;
    std::size_t exceptionFrames = 0;

    bool empty() const { return *this == LiveObjects{}; }
    bool operator==(const LiveObjects&) const = default;
    std::string Describe() const;
};

// One host call, as the core logged it.
struct HostCall {
    std::string operation;
    std::size_t occurrence;  // 1 for the operation's first call
    // The object the call handed out, or the one it was given back: the log
    // shows which object every release gave back, and who had made it.
    const void* made = nullptr;
    const void* givenBack = nullptr;
};

class HostCore {
public:
    HostCore();
    ~HostCore();
    HostCore(const HostCore&) = delete;
    HostCore& operator=(const HostCore&) = delete;

    // The core that the tables serve. Exactly one is current at a time: the
    // tables are plain function pointers and cannot carry it.
    static HostCore& Current();
    bool isCurrent() const;

    void SetDocumentModel(DocumentModel* model) { model_ = model; }
    DocumentModel* documentModel() const { return model_; }

    // --- Tables ------------------------------------------------------------
    const CoreHFT* coreTable() const;
    // Tables the host does not offer, or offers only in an older version.
    void WithholdTable(const std::string& name) { withheldTables_.insert(name); }
    void SetTableVersion(const std::string& name, ASVersion version) { tableVersions_[name] = version; }
    const void* FindTable(ASAtom name, ASVersion minimumVersion);

    // --- Calls, faults and errors -----------------------------------------
    // Logs a call, with the object it is given back when it releases one;
    // raises the injected error when this is the chosen call.
    void Enter(const char* operation, const void* givenBack = nullptr);
    // Notes in the log that the latest call handed out `object`.
    void NoteMade(const void* object);
    const std::vector<HostCall>& calls() const { return calls_; }
    std::size_t callCount() const { return callCount_; }
    void ClearCallLog()
    {
        calls_.clear();
        callsByOperation_.clear();
        callCount_ = 0;
    }
    // A host that runs for hours keeps no log: a log of every call grows
    // with every page. Calls are still counted, and faults still injected.
    void KeepNoCallLog() { callLogKept_ = false; }

    // Raise `code` at the `occurrence`-th call of `operation` (1-based).
    void FailAt(const std::string& operation, std::size_t occurrence, ASErrorCode code = kErrorInjected);
    // Raise `code` at the `index`-th host call from now (1-based).
    void FailAtCall(std::size_t index, ASErrorCode code = kErrorInjected);
    void ClearFaults();
    bool faultRaised() const { return faultRaised_; }

    // Raises a host error: resumes the plug-in's innermost exception frame,
    // or, without one, throws UnhandledHostError back to the host.
    [[noreturn]] void Raise(ASErrorCode code);

    void SetErrorMessage(ASErrorCode code, std::u16string message) { errorMessages_[code] = std::move(message); }
    std::u16string ErrorMessage(ASErrorCode code) const;

    // Host misuses (unknown or released handles, arguments other than the
    // host interface fixes); each also raised kErrorBadParameter.
    const std::vector<std::string>& misuses() const { return misuses_; }
    [[noreturn]] void Misuse(const std::string& what);

    // --- Objects the plug-in obtains --------------------------------------
    LiveObjects liveObjects() const;

    ASAtom AtomFromString(const char* string);
    const char* AtomString(ASAtom atom);

    ASText NewText(std::u16string characters = {});
    ASTextObject& Text(ASText text);
    void DestroyText(ASText text);

    ASFileSys defaultFileSys() { return &defaultFileSys_; }
    ASPathName NewPathName(std::u16string path);
    ASPathNameObject& PathName(ASPathName pathName);
    void ReleasePathName(ASFileSys fileSys, ASPathName pathName);

    // Opens a file; an error code instead of a file when it cannot be opened.
    ASErrorCode OpenFile(const std::u16string& path, ASUns16 mode, ASFile* file, bool ownedByDocument = false);
    ASFileObject& File(ASFile file);
    ASInt32 CloseFile(ASFile file);
    ASStm OpenWriteStream(ASFile file);
    // Writes through a write stream; raises kErrorDiskFull/kErrorFileWrite on failure.
    void WriteToStream(ASStm stream, const void* data, std::size_t size);
    ASInt32 CloseStream(ASStm stream);
    // Makes the next writes through streams fail as a full disk would.
    void SetDiskFull(bool full) { diskFull_ = full; }

    void* Allocate(std::size_t size);
    void Free(void* block);
    // Whether ASmalloc(0) answers null, as some allocators do.
    void SetZeroSizeAllocationGivesNull(bool givesNull) { zeroSizeGivesNull_ = givesNull; }
    // The `occurrence`-th ASmalloc from now answers null.
    void FailAllocation(std::size_t occurrence) { allocationFailures_.insert(allocationCount_ + occurrence); }
    std::size_t blockSize(const void* block) const;

    ASCab NewCabinet();
    ASCabObject& Cabinet(ASCab cabinet);
    void DestroyCabinet(ASCab cabinet);
    void SetCabinetCreationFails(bool fails) { cabinetCreationFails_ = fails; }

    // A document's own file: known to the host, never opened on disk by it.
    ASFile AttachDocumentFile(std::u16string path);

    // Documents made by the model are kept here until closed.
    PDDoc AdoptDocument(std::unique_ptr<PDDocObject> document);
    PDDocObject& Document(PDDoc document);
    void CloseDocument(PDDoc document);

    PDPage AcquirePage(PDDoc document, ASInt32 pageIndex);
    PDPageObject& Page(PDPage page);
    void ReleasePage(PDPage page);

    // --- User interface ----------------------------------------------------
    AVDoc OpenDocumentWindow(PDDoc document);  // becomes the active window
    void CloseActiveWindow() { activeWindow_ = nullptr; }
    void SetActiveWindowWithoutDocument();
    AVDoc activeWindow() const { return activeWindow_; }

    AVCursor currentCursor() const { return currentCursor_; }
    AVCursor StandardCursor(ASInt32 id);
    void SetCursor(AVCursor cursor) { currentCursor_ = cursor; }

    void ShowAlert(const AVAlertParamsRec& params);
    const std::vector<AlertRecord>& alerts() const { return alerts_; }
    void ClearAlerts() { alerts_.clear(); }
    // Called for every alert as it is shown (a host may print it).
    void SetAlertListener(std::function<void(const AlertRecord&)> listener) { alertListener_ = std::move(listener); }

    AVMenubar menubar() { return &menubar_; }
    // Menus the host offers by language-independent name; "Extensions" by default.
    void RemoveMenu(const std::string& name);
    AVMenu AcquireMenu(const std::string& name);
    void ReleaseMenu(AVMenu menu);
    AVMenu FindMenu(const std::string& name);
    AVMenuItem NewMenuItem(AVMenuItemObject item);
    AVMenuItemObject& MenuItem(AVMenuItem item);
    const std::vector<std::unique_ptr<AVMenuItemObject>>& menuItems() const { return menuItems_; }

    AVToolBar toolBar() { return &toolBar_; }
    // The buttons the host's tool bar starts with; "endToolsGroup" by default.
    void RemoveToolButton(const std::string& name);
    AVToolButton FindToolButton(ASAtom name);
    AVToolButton NewToolButton(AVToolButtonObject button);
    AVToolButtonObject& ToolButton(AVToolButton button);
    void AddToolButton(AVToolButton button, ASBool before, AVToolButton neighbour);
    struct ButtonPlacement {
        AVToolButton button;
        bool before;
        AVToolButton neighbour;
    };
    const std::vector<ButtonPlacement>& buttonPlacements() const { return buttonPlacements_; }

    // The host's configuration ("Product" and the like); absent keys answer null.
    void SetConfiguration(const std::string& key, std::optional<std::string> value);
    const char* Configuration(const std::string& key) const;

    // --- Working colour profile -------------------------------------------
    void SetWorkingProfileDescription(std::u16string description) { profileDescription_ = std::move(description); }
    const std::u16string& workingProfileDescription() const { return profileDescription_; }
    // Non-zero statuses that the colour operations answer, by operation name.
    void SetColorStatus(const std::string& operation, ASUns32 status) { colorStatuses_[operation] = status; }
    ASUns32 ColorStatus(const std::string& operation) const;
    ACProfile NewProfile(std::u16string description);
    ACProfileObject& Profile(ACProfile profile);
    void ReleaseProfile(ACProfile profile);
    ACString NewColorString(std::u16string characters);
    ACStringObject& ColorString(ACString string);
    void ReleaseColorString(ACString string);

    // --- Plug-ins ----------------------------------------------------------
    ASExtension NewExtension(std::string name);
    std::size_t callbacksCreated() const { return callbacksCreated_; }
    void CountCallback() { ++callbacksCreated_; }

    // Exception frames pushed by the plug-in, innermost last.
    void PushFrame(ASExceptionFrame* frame, ASRestoreProc restore);
    void PopFrame();
    std::size_t frameDepth() const { return frames_.size(); }
    ASErrorCode lastErrorCode() const { return lastErrorCode_; }

private:
    // Keeps `object` among the live objects of its kind; its address is its handle.
    template <typename Object>
    Object* Keep(std::unordered_map<Object*, std::unique_ptr<Object>>& objects, std::unique_ptr<Object> object);
    template <typename Handle, typename Object>
    Object& Lookup(std::unordered_map<Handle, std::unique_ptr<Object>>& objects, Handle handle, const char* kind);
    template <typename Handle, typename Object>
    void Erase(std::unordered_map<Handle, std::unique_ptr<Object>>& objects, Handle handle, const char* kind);

    DocumentModel* model_ = nullptr;
    HostCore* previous_ = nullptr;

    std::set<std::string> withheldTables_;
    std::map<std::string, ASVersion> tableVersions_;

    std::vector<HostCall> calls_;
    bool callLogKept_ = true;
    std::size_t callCount_ = 0;
    std::map<std::string, std::size_t> callsByOperation_;
    struct OperationFault {
        std::string operation;
        std::size_t occurrence;
        ASErrorCode code;
    };
    std::vector<OperationFault> operationFaults_;
    std::optional<std::pair<std::size_t, ASErrorCode>> callFault_;
    bool faultRaised_ = false;

    std::map<ASErrorCode, std::u16string> errorMessages_;
    std::vector<std::string> misuses_;

    std::deque<std::string> atomStrings_;
    std::map<std::string, ASAtom, std::less<>> atoms_;

    std::unordered_map<ASText, std::unique_ptr<ASTextObject>> texts_;
    ASFileSysObject defaultFileSys_{"default"};
    std::unordered_map<ASPathName, std::unique_ptr<ASPathNameObject>> pathNames_;
    std::unordered_map<ASFile, std::unique_ptr<ASFileObject>> files_;
    std::unordered_map<ASStm, std::unique_ptr<ASStmObject>> streams_;
    bool diskFull_ = false;

    std::unordered_map<void*, std::size_t> blocks_;
    bool zeroSizeGivesNull_ = false;
    std::size_t allocationCount_ = 0;
    std::set<std::size_t> allocationFailures_;

    std::unordered_map<ASCab, std::unique_ptr<ASCabObject>> cabinets_;
    bool cabinetCreationFails_ = false;

    std::unordered_map<PDDoc, std::unique_ptr<PDDocObject>> documents_;
    std::unordered_map<PDPage, std::unique_ptr<PDPageObject>> pages_;

    std::vector<std::unique_ptr<AVDocObject>> windows_;
    AVDoc activeWindow_ = nullptr;
    std::map<ASInt32, std::unique_ptr<AVCursorObject>> cursors_;
    AVCursor currentCursor_ = nullptr;
    std::vector<AlertRecord> alerts_;
    std::function<void(const AlertRecord&)> alertListener_;

    AVMenubarObject menubar_;
    std::vector<std::unique_ptr<AVMenuObject>> menus_;
    std::map<AVMenu, std::size_t> menuAcquisitions_;
    std::vector<std::unique_ptr<AVMenuItemObject>> menuItems_;
    AVToolBarObject toolBar_;
    std::vector<std::unique_ptr<AVToolButtonObject>> toolButtons_;
    std::vector<ButtonPlacement> buttonPlacements_;

    std::map<std::string, std::string> configuration_;

    std::u16string profileDescription_ = u"Coated FOGRA39 (ISO 12647-2:2004)";
    std::map<std::string, ASUns32> colorStatuses_;
    std::unordered_map<ACProfile, std::unique_ptr<ACProfileObject>> profiles_;
    std::unordered_map<ACString, std::unique_ptr<ACStringObject>> colorStrings_;

    std::vector<std::unique_ptr<ASExtensionObject>> extensions_;
    std::size_t callbacksCreated_ = 0;

    struct Frame {
        ASExceptionFrame* frame;
        ASRestoreProc restore;
    };
    std::vector<Frame> frames_;
    ASErrorCode lastErrorCode_ = 0;
};

}  // namespace hostcore
