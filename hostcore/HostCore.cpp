/*
 * Keeps the state behind the host function tables. Objects handed to a plug-in live in owning maps
 * keyed by their own address, so Keep, Lookup and Erase decide whether a handle is still valid. A
 * bad handle goes to Misuse, which records it and passes to Raise; Raise resumes the innermost
 * pushed frame or throws UnhandledHostError. Enter counts a host call and may inject an error
 * through the same Raise, while liveObjects tallies what has not been given back. Cores nest: the
 * newest one is current, and they must be destroyed in reverse order of construction.
 */
#include "hostcore/HostCore.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "hostcore/DocumentModel.h"
#include "platform/Platform.h"

namespace hostcore {
namespace {

HostCore* gCurrent = nullptr;

// Widens each char to one UTF-16 unit without decoding, so it is right only for 7-bit text such as
// the message ErrorMessage builds.
std::u16string AsciiToWide(std::string_view text) { return std::u16string(text.begin(), text.end()); }

}  // namespace

// Lists only the kinds with a non-zero count, in the order of the table below: two texts and one
// page give "2 texts, 1 pages".
std::string LiveObjects::Describe() const
{
    std::ostringstream out;
    const std::pair<const char*, std::size_t> counts[] = {
        {"texts", texts},       {"path names", pathNames},
        {"files", files},       {"streams", streams},
        {"blocks", blocks},     {"cabinets", cabinets},
        {"pages", pages},       {"converted documents", convertedDocuments},
        {"profiles", profiles}, {"colour strings", colorStrings},
        {"menus", menus},       {"exception frames", exceptionFrames},
    };
    const char* separator = "";
    for (const auto& [name, count] : counts) {
        if (count == 0)
            continue;
        out << separator << count << ' ' << name;
        // Set only after an entry is written, so a skipped kind leaves no stray comma.
        separator = ", ";
    }
    const std::string described = out.str();
    return described.empty() ? "nothing" : described;
}

HostCore::HostCore() : previous_(gCurrent)
{
    gCurrent = this;
    // Atom 0 is never handed out, so that a zeroed record names no ink.
    atomStrings_.emplace_back();
    // Slot 0 is filled in both containers, so the size of atomStrings_ is the next free atom: the
    // first name interned below gets 1.
    atoms_.emplace("", 0);

    auto extensions = std::make_unique<AVMenuObject>();
    extensions->name = "Extensions";
    // The menu bar holds a plain pointer and menus_ owns the object. The pointer must be taken
    // before the move on the next line empties `extensions`.
    menubar_.menus.push_back(extensions.get());
    menus_.push_back(std::move(extensions));

    toolButtons_.push_back(std::make_unique<AVToolButtonObject>());
    toolButtons_.back()->name = AtomFromString("endToolsGroup");
    toolBar_.buttons.push_back(toolButtons_.back().get());

    // Gives alerts a cursor to record, id 0, until SetCursor chooses another.
    currentCursor_ = StandardCursor(0);
    SetConfiguration("Product", "Exchange-Pro");
}

HostCore::~HostCore()
{
    // Only the C file handles and malloc blocks need freeing by hand; the smart pointers in the
    // members release the rest.
    for (auto& [handle, file] : files_)
        if (file->handle != nullptr)
            std::fclose(file->handle);
    for (auto& [block, size] : blocks_)
        std::free(block);
    // An older core destroyed while a newer one lives leaves gCurrent alone, but the newer one
    // would later restore a pointer to it. Hence the reverse order.
    if (gCurrent == this)
        gCurrent = previous_;
}

HostCore& HostCore::Current()
{
    if (gCurrent == nullptr)
        std::abort();  // a table was called with no host alive: a test set-up fault
    return *gCurrent;
}

bool HostCore::isCurrent() const { return gCurrent == this; }

// --- Calls, faults and errors -------------------------------------------

void HostCore::Enter(const char* operation, const void* givenBack)
{
    // Both counters start at 1 for the first call, which matches the 1-based numbers that FailAt
    // and FailAtCall take.
    const std::size_t occurrence = ++callsByOperation_[operation];
    ++callCount_;
    // Logged before any fault is raised, so a call that fails still appears in the log. Dropping
    // the log does not affect the counters.
    if (callLogKept_)
        calls_.push_back({operation, occurrence, nullptr, givenBack});

    std::optional<ASErrorCode> fault;
    if (callFault_ && callFault_->first == callCount_) {
        fault = callFault_->second;
        // Each fault fires once. It has to be removed before Raise, which does not come back here.
        callFault_.reset();
    }
    // A fault set by FailAtCall wins: with `fault` already filled, this loop does not run.
    for (auto it = operationFaults_.begin(); !fault && it != operationFaults_.end(); ++it) {
        if (it->operation == operation && it->occurrence == occurrence) {
            fault = it->code;
            // The erase invalidates `it`, so the loop must be left at once.
            operationFaults_.erase(it);
            break;
        }
    }
    if (fault) {
        faultRaised_ = true;
        Raise(*fault);
    }
}

// Writes to the latest log entry, so it must run after the Enter of the same call and before
// another Enter.
void HostCore::NoteMade(const void* object)
{
    if (callLogKept_ && !calls_.empty())
        calls_.back().made = object;
}

void HostCore::FailAt(const std::string& operation, std::size_t occurrence, ASErrorCode code)
{
    // Stored as an absolute occurrence: after 3 calls of the operation, asking for occurrence 2
    // stores 5. ClearCallLog restarts the counts, so set faults after it, not before.
    operationFaults_.push_back({operation, callsByOperation_[operation] + occurrence, code});
}

// Holds one fault at a time, a later request replacing the earlier. After 10 calls, index 1 means
// call 11.
void HostCore::FailAtCall(std::size_t index, ASErrorCode code) { callFault_ = {callCount_ + index, code}; }

void HostCore::ClearFaults()
{
    operationFaults_.clear();
    callFault_.reset();
    faultRaised_ = false;
}

// Does not return, so callers must put their own state in order first.
void HostCore::Raise(ASErrorCode code)
{
    lastErrorCode_ = code;
    if (!frames_.empty()) {
        const Frame innermost = frames_.back();
        // The code is left in the frame itself, where PopFrame reads it. The frame stays pushed
        // until the plug-in pops it.
        innermost.frame->errorCode = code;
        innermost.restore(innermost.frame);
        // A restore procedure must not return; treat one that does as no frame.
    }
    throw UnhandledHostError{code};
}

// Without a message set for the code, it is shown in hexadecimal: kErrorBadParameter gives "Host
// error 0x40000003".
std::u16string HostCore::ErrorMessage(ASErrorCode code) const
{
    if (auto it = errorMessages_.find(code); it != errorMessages_.end())
        return it->second;
    std::ostringstream text;
    text << "Host error 0x" << std::hex << static_cast<std::uint32_t>(code);
    return AsciiToWide(text.str());
}

void HostCore::Misuse(const std::string& what)
{
    // Recorded first, because Raise leaves this function for good.
    misuses_.push_back(what);
    Raise(kErrorBadParameter);
}

template <typename Object>
Object* HostCore::Keep(std::unordered_map<Object*, std::unique_ptr<Object>>& objects, std::unique_ptr<Object> object)
{
    // The address is read before the move. It stays the same for the object's whole life, since
    // the map moves only the owning pointer.
    Object* handle = object.get();
    objects.emplace(handle, std::move(object));
    return handle;
}

template <typename Handle, typename Object>
Object& HostCore::Lookup(std::unordered_map<Handle, std::unique_ptr<Object>>& objects, Handle handle, const char* kind)
{
    // The handle serves only as a key and is not dereferenced until found, so a released one ends
    // in Misuse rather than in a read of freed memory.
    auto it = objects.find(handle);
    if (it == objects.end())
        Misuse(std::string("unknown or released ") + kind);
    return *it->second;
}

template <typename Handle, typename Object>
void HostCore::Erase(std::unordered_map<Handle, std::unique_ptr<Object>>& objects, Handle handle, const char* kind)
{
    // Destroys the object at once. A count of 0 means the handle was unknown or already released.
    if (objects.erase(handle) == 0)
        Misuse(std::string("release of an unknown or released ") + kind);
}

// --- Objects ---------------------------------------------------------------

LiveObjects HostCore::liveObjects() const
{
    LiveObjects live;
    live.texts = texts_.size();
    live.pathNames = pathNames_.size();
    // A document's own file is not something the plug-in opened, so it is left out of the tally.
    for (const auto& [handle, file] : files_)
        if (!file->ownedByDocument)
            ++live.files;
    live.streams = streams_.size();
    live.blocks = blocks_.size();
    live.cabinets = cabinets_.size();
    live.pages = pages_.size();
    // Only documents made by conversion are owed a close; others belong to the host.
    for (const auto& [handle, document] : documents_)
        if (document->fromConversion)
            ++live.convertedDocuments;
    live.profiles = profiles_.size();
    live.colorStrings = colorStrings_.size();
    // Counts acquisitions, not menus: one menu acquired twice counts as 2 and needs two releases.
    for (const auto& [menu, count] : menuAcquisitions_)
        live.menus += count;
    live.exceptionFrames = frames_.size();
    return live;
}

ASAtom HostCore::AtomFromString(const char* string)
{
    if (string == nullptr)
        Misuse("atom of a null string");
    // The map's transparent comparison allows a search by string view, without building a
    // std::string for a name already known.
    if (auto it = atoms_.find(std::string_view(string)); it != atoms_.end())
        return it->second;
    // Stops before kASAtomNull, so that value is never handed out as a real atom.
    if (atomStrings_.size() >= kASAtomNull)
        Raise(kErrorNoMemory);
    const auto atom = static_cast<ASAtom>(atomStrings_.size());
    // The new atom is the index of this slot, so the string must go in right after the size was
    // read.
    atomStrings_.emplace_back(string);
    atoms_.emplace(atomStrings_.back(), atom);
    return atom;
}

const char* HostCore::AtomString(ASAtom atom)
{
    if (atom >= atomStrings_.size())
        Misuse("unknown atom");
    // The pointer stays valid while the core lives: atomStrings_ only grows, and a deque does not
    // move its elements when one is added at the end.
    return atomStrings_[atom].c_str();
}

ASText HostCore::NewText(std::u16string characters)
{
    return Keep(texts_, std::make_unique<ASTextObject>(ASTextObject{std::move(characters)}));
}

ASTextObject& HostCore::Text(ASText text) { return Lookup(texts_, text, "text"); }

void HostCore::DestroyText(ASText text) { Erase(texts_, text, "text"); }

ASPathName HostCore::NewPathName(std::u16string path)
{
    return Keep(pathNames_, std::make_unique<ASPathNameObject>(ASPathNameObject{std::move(path)}));
}

ASPathNameObject& HostCore::PathName(ASPathName pathName) { return Lookup(pathNames_, pathName, "path name"); }

void HostCore::ReleasePathName(ASFileSys fileSys, ASPathName pathName)
{
    if (fileSys != &defaultFileSys_)
        Misuse("path released with an unknown file system");
    Erase(pathNames_, pathName, "path name");
}

ASErrorCode HostCore::OpenFile(const std::u16string& path, ASUns16 mode, ASFile* file, bool ownedByDocument)
{
    // Write with create empties or makes the file; write alone needs an existing file and keeps
    // its content. Create without write is ignored and opens for reading.
    const char* fopenMode = (mode & ASFILE_WRITE) ? ((mode & ASFILE_CREATE) ? "wb" : "r+b") : "rb";
    std::FILE* handle = platform::OpenFile(path, fopenMode);
    if (handle == nullptr) {
        // Failures are returned, not raised, and *file is left untouched. errno must be read
        // before another library call can change it.
        if (errno == ENOSPC)
            return kErrorDiskFull;
        if (errno == EACCES || errno == EROFS)
            return kErrorFolderNotWritable;
        return kErrorFileOpen;
    }
    auto object = std::make_unique<ASFileObject>();
    object->path = path;
    object->handle = handle;
    object->mode = mode;
    object->ownedByDocument = ownedByDocument;
    *file = Keep(files_, std::move(object));
    return 0;
}

ASFile HostCore::AttachDocumentFile(std::u16string path)
{
    // Nothing is opened on disk here. CloseDocument later closes this entry if the document's
    // `file` names it.
    auto object = std::make_unique<ASFileObject>();
    object->path = std::move(path);
    object->ownedByDocument = true;
    return Keep(files_, std::move(object));
}

ASFileObject& HostCore::File(ASFile file) { return Lookup(files_, file, "file"); }

ASInt32 HostCore::CloseFile(ASFile file)
{
    ASFileObject& object = File(file);
    // Checked before anything is closed: a stream keeps only the file's handle and would lose its
    // file. After this misuse the file is still open.
    for (const auto& [handle, stream] : streams_)
        if (stream->file == file)
            Misuse("file closed while a stream on it is open");
    // fclose writes out buffered data, so an earlier write may first show its failure here.
    const bool closed = object.handle == nullptr || std::fclose(object.handle) == 0;
    object.handle = nullptr;
    // The file is forgotten before the error is raised, so a failed close still counts as the
    // release and must not be repeated.
    files_.erase(file);
    if (!closed)
        Raise(diskFull_ ? kErrorDiskFull : kErrorFileWrite);
    return 0;
}

ASStm HostCore::OpenWriteStream(ASFile file)
{
    ASFileObject& object = File(file);
    // A file opened without write access gives a null stream rather than a host error.
    if ((object.mode & ASFILE_WRITE) == 0)
        return nullptr;
    return Keep(streams_, std::make_unique<ASStmObject>(ASStmObject{file}));
}

void HostCore::WriteToStream(ASStm stream, const void* data, std::size_t size)
{
    ASStmObject& object = Lookup(streams_, stream, "stream");
    ASFileObject& file = File(object.file);
    // Tested after both lookups, so a bad stream is reported as misuse even while the disk is set
    // to full.
    if (diskFull_)
        Raise(kErrorDiskFull);
    // A short write counts as a failure; writing zero bytes to an open file succeeds.
    if (file.handle == nullptr || std::fwrite(data, 1, size, file.handle) != size)
        Raise(errno == ENOSPC ? kErrorDiskFull : kErrorFileWrite);
}

ASInt32 HostCore::CloseStream(ASStm stream)
{
    ASStmObject& object = Lookup(streams_, stream, "stream");
    ASFileObject& file = File(object.file);
    // Released before the flush, so a failed flush leaves no live stream. `object` is dangling
    // from here on, which is why the file was looked up first. The file itself stays open for
    // CloseFile.
    streams_.erase(stream);
    if (file.handle != nullptr && std::fflush(file.handle) != 0)
        Raise(errno == ENOSPC ? kErrorDiskFull : kErrorFileWrite);
    return 0;
}

void* HostCore::Allocate(std::size_t size)
{
    // Counts every request, including those that answer null, so FailAllocation's numbering covers
    // them all.
    ++allocationCount_;
    // The erase both tests for a planned failure and uses it up.
    if (allocationFailures_.erase(allocationCount_) > 0)
        return nullptr;
    if (size == 0 && zeroSizeGivesNull_)
        return nullptr;
    // A request for 0 bytes gets a real one-byte block, so the answer is a distinct pointer that
    // Free accepts. It is recorded with size 0.
    void* block = std::malloc(size == 0 ? 1 : size);
    if (block == nullptr)
        return nullptr;
    // Fill with a pattern, not zero, so that a record the plug-in forgot to
    // clear shows it.
    std::memset(block, 0xA5, size == 0 ? 1 : size);
    blocks_.emplace(block, size);
    return block;
}

void HostCore::Free(void* block)
{
    if (block == nullptr)
        return;
    auto it = blocks_.find(block);
    // A pointer missing from the map never reaches std::free, so a double free becomes a host
    // error.
    if (it == blocks_.end())
        Misuse("free of a block the host did not allocate");
    blocks_.erase(it);
    std::free(block);
}

std::size_t HostCore::blockSize(const void* block) const
{
    auto it = blocks_.find(const_cast<void*>(block));
    // 0 means either an unknown block or one requested with size 0.
    return it == blocks_.end() ? 0 : it->second;
}

ASCab HostCore::NewCabinet()
{
    if (cabinetCreationFails_)
        return nullptr;
    return Keep(cabinets_, std::make_unique<ASCabObject>());
}

ASCabObject& HostCore::Cabinet(ASCab cabinet) { return Lookup(cabinets_, cabinet, "cabinet"); }

void HostCore::DestroyCabinet(ASCab cabinet) { Erase(cabinets_, cabinet, "cabinet"); }

PDDoc HostCore::AdoptDocument(std::unique_ptr<PDDocObject> document) { return Keep(documents_, std::move(document)); }

PDDocObject& HostCore::Document(PDDoc document) { return Lookup(documents_, document, "document"); }

void HostCore::CloseDocument(PDDoc document)
{
    PDDocObject& object = Document(document);
    // The model goes first, while the document and its file are still registered.
    if (model_ != nullptr)
        model_->Close(object);
    // The file may have been closed already; without the count, CloseFile would report a misuse.
    if (object.file != nullptr && files_.count(object.file) > 0)
        CloseFile(object.file);
    documents_.erase(document);
}

PDPage HostCore::AcquirePage(PDDoc document, ASInt32 pageIndex)
{
    PDDocObject& object = Document(document);
    // For a document of 3 pages, indices 0 to 2 pass and 3 raises. A page in range that the model
    // withholds gives null instead.
    if (model_ == nullptr || pageIndex < 0 || pageIndex >= model_->PageCount(object))
        Raise(kErrorBadParameter);
    if (!model_->PageAvailable(object, pageIndex))
        return nullptr;
    return Keep(pages_, std::make_unique<PDPageObject>(PDPageObject{document, pageIndex}));
}

PDPageObject& HostCore::Page(PDPage page) { return Lookup(pages_, page, "page"); }

void HostCore::ReleasePage(PDPage page) { Erase(pages_, page, "page"); }

// --- User interface --------------------------------------------------------

AVDoc HostCore::OpenDocumentWindow(PDDoc document)
{
    // Windows are kept until the core is destroyed, so an AVDoc remains a valid pointer after
    // CloseActiveWindow.
    windows_.push_back(std::make_unique<AVDocObject>(AVDocObject{document}));
    activeWindow_ = windows_.back().get();
    return activeWindow_;
}

void HostCore::SetActiveWindowWithoutDocument() { OpenDocumentWindow(nullptr); }

AVCursor HostCore::StandardCursor(ASInt32 id)
{
    // Made on first request and then reused, so the same id gives the same pointer each time.
    auto& cursor = cursors_[id];
    if (!cursor)
        cursor = std::make_unique<AVCursorObject>(AVCursorObject{id});
    return cursor.get();
}

void HostCore::ShowAlert(const AVAlertParamsRec& params)
{
    AlertRecord alert;
    const auto* first = reinterpret_cast<const std::uint8_t*>(&params);
    alert.bytes.assign(first, first + sizeof params);
    alert.recordSize = params.size;
    alert.iconType = params.iconType;
    alert.beep = params.beep != 0;
    alert.firstButtonShown = params.button1Shown != 0;
    alert.titleText = params.windowTitle;
    alert.messageText = params.message;
    alert.buttonTitleText = params.button1Title;
    // The characters are copied now, so the record outlives the texts. An unknown text raises
    // here, before the alert is recorded.
    if (params.windowTitle != nullptr)
        alert.title = Text(params.windowTitle).characters;
    if (params.message != nullptr)
        alert.message = Text(params.message).characters;
    if (params.button1Title != nullptr)
        alert.buttonTitle = Text(params.button1Title).characters;

    // Everything the plug-in had no reason to set must be zero: compare the
    // record with one holding only the fields above.
    AVAlertParamsRec expected;
    // memset also clears the padding, which the byte comparison below includes.
    std::memset(&expected, 0, sizeof expected);
    expected.size = params.size;
    expected.windowTitle = params.windowTitle;
    expected.iconType = params.iconType;
    expected.message = params.message;
    expected.beep = params.beep;
    expected.button1Shown = params.button1Shown;
    expected.button1Title = params.button1Title;
    // The plug-in clears the whole record before it fills it, padding
    // included: its bytes are what is compared.
    // NOLINTNEXTLINE(bugprone-suspicious-memory-comparison)
    alert.otherFieldsClear = std::memcmp(&expected, &params, sizeof params) == 0;

    alert.cursorId = currentCursor_ != nullptr ? currentCursor_->id : -1;
    // Stored before the listener runs. The listener gets the local copy, so it may call
    // ClearAlerts without losing the record it is reading.
    alerts_.push_back(alert);
    if (alertListener_)
        alertListener_(alert);
}

void HostCore::RemoveMenu(const std::string& name)
{
    // Takes the menu off the bar only; the object stays in menus_, so a plug-in that acquired it
    // can still release it.
    std::erase_if(menubar_.menus, [&](AVMenu menu) { return menu->name == name; });
}

AVMenu HostCore::FindMenu(const std::string& name)
{
    for (AVMenu menu : menubar_.menus)
        if (menu->name == name)
            return menu;
    return nullptr;
}

AVMenu HostCore::AcquireMenu(const std::string& name)
{
    // When the name is not on the bar, the answer is null, nothing is counted and no release is
    // due.
    AVMenu menu = FindMenu(name);
    if (menu != nullptr)
        ++menuAcquisitions_[menu];
    return menu;
}

void HostCore::ReleaseMenu(AVMenu menu)
{
    auto it = menuAcquisitions_.find(menu);
    if (it == menuAcquisitions_.end() || it->second == 0)
        Misuse("release of a menu not acquired");
    // The entry goes when its count reaches 0, and a further release is then a misuse.
    if (--it->second == 0)
        menuAcquisitions_.erase(it);
}

AVMenuItem HostCore::NewMenuItem(AVMenuItemObject item)
{
    menuItems_.push_back(std::make_unique<AVMenuItemObject>(std::move(item)));
    return menuItems_.back().get();
}

AVMenuItemObject& HostCore::MenuItem(AVMenuItem item)
{
    // Compares addresses only, so an unknown pointer is never dereferenced.
    for (const auto& owned : menuItems_)
        if (owned.get() == item)
            return *owned;
    Misuse("unknown menu item");
}

void HostCore::RemoveToolButton(const std::string& name)
{
    // Looking up the name also interns it, so an atom may be created even when no button matches.
    const ASAtom atom = AtomFromString(name.c_str());
    std::erase_if(toolBar_.buttons, [&](AVToolButton button) { return button->name == atom; });
}

AVToolButton HostCore::FindToolButton(ASAtom name)
{
    for (AVToolButton button : toolBar_.buttons)
        if (button->name == name)
            return button;
    return nullptr;
}

AVToolButton HostCore::NewToolButton(AVToolButtonObject button)
{
    // Owned from now on, but not shown until AddToolButton puts it on the bar.
    toolButtons_.push_back(std::make_unique<AVToolButtonObject>(std::move(button)));
    return toolButtons_.back().get();
}

AVToolButtonObject& HostCore::ToolButton(AVToolButton button)
{
    for (const auto& owned : toolButtons_)
        if (owned.get() == button)
            return *owned;
    Misuse("unknown tool button");
}

void HostCore::AddToolButton(AVToolButton button, ASBool before, AVToolButton neighbour)
{
    // Called only for its check that the button is known.
    ToolButton(button);
    auto position = std::find(toolBar_.buttons.begin(), toolBar_.buttons.end(), neighbour);
    // In a bar of A, B, C with neighbour B, before gives A, new, B, C and after gives A, B, new,
    // C. A neighbour not on the bar appends the button, and the end test keeps the position from
    // stepping past the end.
    if (position != toolBar_.buttons.end() && !before)
        ++position;
    toolBar_.buttons.insert(position, button);
    buttonPlacements_.push_back({button, before != 0, neighbour});
}

void HostCore::SetConfiguration(const std::string& key, std::optional<std::string> value)
{
    if (value)
        configuration_[key] = std::move(*value);
    else
        configuration_.erase(key);
}

const char* HostCore::Configuration(const std::string& key) const
{
    auto it = configuration_.find(key);
    // The pointer is into the stored string, so it holds only until that key is set again or
    // removed.
    return it == configuration_.end() ? nullptr : it->second.c_str();
}

// --- Working colour profile ----------------------------------------------

ASUns32 HostCore::ColorStatus(const std::string& operation) const
{
    auto it = colorStatuses_.find(operation);
    // An operation with no status set answers 0.
    return it == colorStatuses_.end() ? 0 : it->second;
}

ACProfile HostCore::NewProfile(std::u16string description)
{
    return Keep(profiles_, std::make_unique<ACProfileObject>(ACProfileObject{std::move(description)}));
}

ACProfileObject& HostCore::Profile(ACProfile profile) { return Lookup(profiles_, profile, "profile"); }

void HostCore::ReleaseProfile(ACProfile profile) { Erase(profiles_, profile, "profile"); }

ACString HostCore::NewColorString(std::u16string characters)
{
    return Keep(colorStrings_, std::make_unique<ACStringObject>(ACStringObject{std::move(characters)}));
}

ACStringObject& HostCore::ColorString(ACString string) { return Lookup(colorStrings_, string, "colour string"); }

void HostCore::ReleaseColorString(ACString string) { Erase(colorStrings_, string, "colour string"); }

// --- Plug-ins --------------------------------------------------------------

ASExtension HostCore::NewExtension(std::string name)
{
    // Kept until the core is destroyed; unlike texts or pages, extensions have no release.
    extensions_.push_back(std::make_unique<ASExtensionObject>(ASExtensionObject{std::move(name)}));
    return extensions_.back().get();
}

void HostCore::PushFrame(ASExceptionFrame* frame, ASRestoreProc restore)
{
    if (frame == nullptr || restore == nullptr)
        Misuse("exception frame without a frame or a restore procedure");
    // Only the pointer is kept, so the plug-in's frame must stay alive until PopFrame, which reads
    // from it.
    frames_.push_back({frame, restore});
}

void HostCore::PopFrame()
{
    if (frames_.empty())
        Misuse("pop of an exception frame that was not pushed");
    // The handler that pops a frame asks next for the code of the failure
    // that resumed it, even when a later failure was raised and handled
    // while the first was still unwinding.
    if (const ASErrorCode resumedWith = frames_.back().frame->errorCode; resumedWith != 0)
        lastErrorCode_ = resumedWith;
    frames_.pop_back();
}

}  // namespace hostcore
