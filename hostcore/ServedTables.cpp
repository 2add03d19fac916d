// The host function tables as our hosts serve them: each entry logs the call
// with the current core (which may raise an injected error there), checks the
// handles it is given, and does the work or hands it to the document model.

#include <algorithm>
#include <cstring>

#include "hostcore/DocumentModel.h"
#include "hostcore/HostCore.h"

namespace hostcore {
namespace {

// `givenBack`: the object the call gives back, for the log.
HostCore& Call(const char* operation, const void* givenBack = nullptr)
{
    // Enter comes before the entry looks at its arguments, so a call that is refused further down
    // has already been entered. The address in givenBack is passed on before the object has been
    // checked or released.
    HostCore& host = HostCore::Current();
    host.Enter(operation, givenBack);
    return host;
}

// The object a call hands out, noted in the log.
template <typename Object>
Object Made(HostCore& host, Object object)
{
    // Null passes through unnoted, so the log is not told of an object that was never made.
    if (object != nullptr)
        host.NoteMade(object);
    return object;
}

DocumentModel& Model(HostCore& host)
{
    // The dereference below relies on Raise not returning.
    if (host.documentModel() == nullptr)
        host.Raise(kErrorGeneral);
    return *host.documentModel();
}

// Accepts one kind of path specification, a text handle under the atom "ASTextPath", and returns a
// copy of its characters, so the caller may destroy the text afterwards. The const_cast is there
// because ASText points to a non-const object; the text is only read.
std::u16string TextOfPathSpec(HostCore& host, ASAtom pathType, const void* pathSpec)
{
    if (pathType != host.AtomFromString("ASTextPath") || pathSpec == nullptr)
        host.Raise(kErrorBadParameter);
    return host.Text(static_cast<ASText>(const_cast<void*>(pathSpec))).characters;
}

// --- Core -------------------------------------------------------------------

const void* ASGetHostTable(ASAtom name, ASVersion minimumVersion)
{
    return Call("ASGetHostTable").FindTable(name, minimumVersion);
}

ASAtom ASAtomFromString(const char* string) { return Call("ASAtomFromString").AtomFromString(string); }

const char* ASAtomGetString(ASAtom atom) { return Call("ASAtomGetString").AtomString(atom); }

ASCallback ASCallbackCreate(ASExtension, ASCallback procedure)
{
    // Counting is the only work done here. The pointer comes back unchanged, null included, which
    // is what lets the loader cast a callback straight back to its procedure type.
    HostCore& host = Call("ASCallbackCreate");
    host.CountCallback();
    return procedure;
}

void ASPushExceptionFrame(ASExceptionFrame* frame, ASRestoreProc restore)
{
    Call("ASPushExceptionFrame").PushFrame(frame, restore);
}

void ASPopExceptionFrame() { Call("ASPopExceptionFrame").PopFrame(); }

ASErrorCode ASGetExceptionErrorCode() { return Call("ASGetExceptionErrorCode").lastErrorCode(); }

const char* ASGetConfiguration(ASAtom key)
{
    HostCore& host = Call("ASGetConfiguration");
    return host.Configuration(host.AtomString(key));
}

// --- AcroSupport ------------------------------------------------------------

void ASGetErrorStringASText(ASErrorCode code, ASText text)
{
    HostCore& host = Call("ASGetErrorStringASText");
    host.Text(text).characters = host.ErrorMessage(code);
}

void* ASmalloc(std::size_t size)
{
    HostCore& host = Call("ASmalloc");
    return Made(host, host.Allocate(size));
}

// Entries that give an object back pass it twice: to Call for the log, then to the host method
// that releases it.
void ASfree(void* block) { Call("ASfree", block).Free(block); }

ASFileSys ASGetDefaultFileSysForPath(ASAtom pathType, const void* pathSpec)
{
    HostCore& host = Call("ASGetDefaultFileSysForPath");
    // Called for its checks alone: a wrong path type or a null specification raises here, and the
    // text itself is dropped.
    TextOfPathSpec(host, pathType, pathSpec);
    return host.defaultFileSys();
}

ASPathName ASFileSysCreatePathName(ASFileSys fileSys, ASAtom pathType, const void* pathSpec, const void*)
{
    HostCore& host = Call("ASFileSysCreatePathName");
    if (fileSys != host.defaultFileSys())
        host.Raise(kErrorBadParameter);
    // The path name holds its own copy of the text. It goes back through ASFileSysReleasePath.
    return Made(host, host.NewPathName(TextOfPathSpec(host, pathType, pathSpec)));
}

void ASFileSysReleasePath(ASFileSys fileSys, ASPathName pathName)
{
    Call("ASFileSysReleasePath", pathName).ReleasePathName(fileSys, pathName);
}

ASInt32 ASFileSysDisplayASTextFromPath(ASFileSys fileSys, ASPathName pathName, ASText text)
{
    HostCore& host = Call("ASFileSysDisplayASTextFromPath");
    // This entry has a status to return, so a wrong file system is reported that way instead of
    // being raised, and the text keeps what it held.
    if (fileSys != host.defaultFileSys())
        return kErrorBadParameter;
    host.Text(text).characters = host.PathName(pathName).path;
    return 0;
}

ASErrorCode ASFileSysOpenFile(ASFileSys fileSys, ASPathName pathName, ASUns16 mode, ASFile* file)
{
    HostCore& host = Call("ASFileSysOpenFile");
    // Plug-ins ask for the host's default file system by giving none.
    if (fileSys != nullptr)
        host.Misuse("file opened with a file system given: the default is asked for with null");
    if (file == nullptr)
        return kErrorBadParameter;
    // The null check on file comes first, so no file is opened that could not be handed to the
    // caller. The handle is noted only on success, since *file is not relied on after an error.
    const ASErrorCode error = host.OpenFile(host.PathName(pathName).path, mode, file);
    if (error == 0)
        Made(host, *file);
    return error;
}

ASFileSys ASFileGetFileSys(ASFile file)
{
    HostCore& host = Call("ASFileGetFileSys");
    // The object is not needed; the call is made to check the handle before answering.
    host.File(file);
    return host.defaultFileSys();
}

ASPathName ASFileAcquirePathName(ASFile file)
{
    HostCore& host = Call("ASFileAcquirePathName");
    // The path name is a separate object with its own copy of the path, so the caller releases it
    // apart from closing the file.
    return Made(host, host.NewPathName(host.File(file).path));
}

ASInt32 ASFileClose(ASFile file) { return Call("ASFileClose", file).CloseFile(file); }

ASStm ASFileStmWrOpen(ASFile file, std::size_t bufferSize)
{
    HostCore& host = Call("ASFileStmWrOpen");
    // 0 leaves the buffer to the host.
    if (bufferSize != 0)
        host.Misuse("write stream opened with a buffer size of its own");
    return Made(host, host.OpenWriteStream(file));
}

ASInt32 ASStmClose(ASStm stream) { return Call("ASStmClose", stream).CloseStream(stream); }

// --- ASExtra ----------------------------------------------------------------

ASText ASTextNew()
{
    HostCore& host = Call("ASTextNew");
    return Made(host, host.NewText());
}

ASText ASTextFromUnicode(const ASUTF16Val* characters, ASTextFormat format)
{
    HostCore& host = Call("ASTextFromUnicode");
    // Only UTF-16 in the host's byte order is taken. No length comes with the characters, so they
    // must end in a zero unit.
    if (characters == nullptr || format != kUTF16HostEndian)
        host.Raise(kErrorBadParameter);
    return Made(host, host.NewText(characters));
}

// The pointer leads into the text's own string. It holds until the text is changed or destroyed,
// so a caller that needs the characters longer must copy them.
const ASUTF16Val* ASTextGetUnicode(ASText text) { return Call("ASTextGetUnicode").Text(text).characters.c_str(); }

void ASTextDestroy(ASText text) { Call("ASTextDestroy", text).DestroyText(text); }

ASCab ASCabinetNew()
{
    HostCore& host = Call("ASCabinetNew");
    return Made(host, host.NewCabinet());
}

void ASCabinetCopy(ASCab source, ASCab destination)
{
    HostCore& host = Call("ASCabinetCopy");
    // Merges rather than replaces: source values overwrite equal keys, and keys found only in the
    // destination stay. Copying {a: 1} into {a: 0, b: 2} leaves {a: 1, b: 2}. Both handles are
    // looked up before the first write.
    const ASCabObject& from = host.Cabinet(source);
    ASCabObject& to = host.Cabinet(destination);
    for (const auto& [key, value] : from.entries)
        to.entries[key] = value;
}

void ASCabinetDestroy(ASCab cabinet) { Call("ASCabinetDestroy", cabinet).DestroyCabinet(cabinet); }

// --- PDModel ----------------------------------------------------------------

ASInt32 PDDocGetNumPages(PDDoc document)
{
    HostCore& host = Call("PDDocGetNumPages");
    return Model(host).PageCount(host.Document(document));
}

PDPage PDDocAcquirePage(PDDoc document, ASInt32 pageIndex)
{
    HostCore& host = Call("PDDocAcquirePage");
    return Made(host, host.AcquirePage(document, pageIndex));
}

void PDPageRelease(PDPage page) { Call("PDPageRelease", page).ReleasePage(page); }

void PDPageEnumInks(PDPage page, PDInkEnumProc callback, void* clientData, ASBool includeOPI)
{
    HostCore& host = Call("PDPageEnumInks");
    // The page object gives both the document and the index that the model is asked with, so the
    // page must still be held while its inks are listed.
    const PDPageObject& object = host.Page(page);
    if (callback == nullptr)
        host.Raise(kErrorBadParameter);
    // An OPI ink stands for an image kept outside the document: no plate.
    if (includeOPI != kASFalse)
        host.Misuse("inks listed with the OPI inks included");
    // The callback gets the address of a copy that lasts for one turn of the loop. It must copy
    // the record to keep it, and returning false ends the listing early.
    for (PDInkRec ink : Model(host).PageInks(host.Document(object.document), object.pageIndex))
        if (!callback(&ink, clientData))
            break;
}

// Not noted as handed out, unlike a file from ASFileSysOpenFile: this one belongs to the document.
// The result is null for a document without a file.
ASFile PDDocGetFile(PDDoc document) { return Call("PDDocGetFile").Document(document).file; }

ASBool PDPageMakeSeparations(PDPage page, PDSeparationParams* params)
{
    HostCore& host = Call("PDPageMakeSeparations");
    const PDPageObject& object = host.Page(page);
    if (params == nullptr)
        host.Raise(kErrorBadParameter);
    // The model gets the parameters by reference, hence the null check before it, and its answer
    // goes back to the plug-in unchanged.
    return Model(host).MakeSeparations(host.Document(object.document), object.pageIndex, *params);
}

void PDDocSave(PDDoc document, ASUns32 flags, ASPathName pathName, ASFileSys fileSys, void*, void*)
{
    HostCore& host = Call("PDDocSave");
    // There is no return value to carry an error, so a wrong file system is raised. Past this
    // check only the path's text matters to the save.
    if (fileSys != host.defaultFileSys())
        host.Raise(kErrorBadParameter);
    Model(host).Save(host.Document(document), flags, host.PathName(pathName).path);
}

void PDDocClose(PDDoc document) { Call("PDDocClose", document).CloseDocument(document); }

// --- AcroView ---------------------------------------------------------------

AVDoc AVAppGetActiveDoc() { return Call("AVAppGetActiveDoc").activeWindow(); }

PDDoc AVDocGetPDDoc(AVDoc window)
{
    Call("AVDocGetPDDoc");
    // A null window gives a null document instead of an error, so a plug-in can pass on the result
    // of AVAppGetActiveDoc without testing it first.
    return window == nullptr ? nullptr : window->document;
}

AVCursor AVSysGetCursor() { return Call("AVSysGetCursor").currentCursor(); }

AVCursor AVSysGetStandardCursor(ASInt32 cursorId) { return Call("AVSysGetStandardCursor").StandardCursor(cursorId); }

void AVSysSetCursor(AVCursor cursor) { Call("AVSysSetCursor").SetCursor(cursor); }

ASInt32 AVAlertWithParams(AVAlertParamsRec* params)
{
    HostCore& host = Call("AVAlertWithParams");
    if (params == nullptr)
        host.Raise(kErrorBadParameter);
    host.ShowAlert(*params);
    // The answer is 1 for whatever alert was shown; nothing in params changes it.
    return 1;
}

AVMenubar AVAppGetMenubar() { return Call("AVAppGetMenubar").menubar(); }

AVMenu AVMenubarAcquireMenuByName(AVMenubar menubar, const char* name)
{
    HostCore& host = Call("AVMenubarAcquireMenuByName");
    if (menubar != host.menubar() || name == nullptr)
        host.Raise(kErrorBadParameter);
    // A menu acquired here is given back through AVMenuRelease, which names the same address to
    // the log.
    return Made(host, host.AcquireMenu(name));
}

AVMenuItem AVMenuItemNewWithASText(ASText title, const char* name, AVMenu submenu, ASBool longMenusOnly, char shortcut,
                                   ASUns32 flags, HostBitmap icon, ASExtension owner)
{
    // Builds the item on the stack and moves it into the host. Title and name are copied, so the
    // plug-in may destroy its text after the call; a null name becomes an empty one. The submenu,
    // icon and owner are kept as the handles given. Both procedures start null, and until the
    // execute procedure is set the loader's ExecuteMenuItem returns false.
    HostCore& host = Call("AVMenuItemNewWithASText");
    AVMenuItemObject item;
    item.title = host.Text(title).characters;
    item.name = name != nullptr ? name : "";
    item.submenu = submenu;
    item.longMenusOnly = longMenusOnly;
    item.shortcut = shortcut;
    item.flags = flags;
    item.icon = icon;
    item.owner = owner;
    return host.NewMenuItem(std::move(item));
}

// The client data is stored as a bare pointer and passed to the procedure at each run, so it must
// live as long as the item can be chosen. Setting a null procedure makes the item do nothing
// again.
void AVMenuItemSetExecuteProc(AVMenuItem item, ASCallback procedure, void* clientData)
{
    AVMenuItemObject& object = Call("AVMenuItemSetExecuteProc").MenuItem(item);
    object.execute = reinterpret_cast<AVExecuteProc>(procedure);
    object.executeData = clientData;
}

void AVMenuItemSetComputeEnabledProc(AVMenuItem item, ASCallback procedure, void* clientData)
{
    // An item without this procedure is reported as disabled by the loader's IsMenuItemEnabled,
    // yet its execute procedure can still be run.
    AVMenuItemObject& object = Call("AVMenuItemSetComputeEnabledProc").MenuItem(item);
    object.computeEnabled = reinterpret_cast<AVComputeEnabledProc>(procedure);
    object.computeEnabledData = clientData;
}

void AVMenuAddMenuItem(AVMenu menu, AVMenuItem item, ASInt32 position)
{
    HostCore& host = Call("AVMenuAddMenuItem");
    AVMenuItemObject& object = host.MenuItem(item);
    if (menu == nullptr)
        host.Raise(kErrorBadParameter);
    // Keeps the position as asked for, not the index used. With three items in the menu, a
    // position of 99 is stored as 99 while the item goes in at index 3; a position of -1 is stored
    // as -1 and the item goes in at the front.
    object.position = position;
    // Positions past the end append, as the host's menus do.
    const auto index =
        static_cast<std::size_t>(std::clamp<ASInt32>(position, 0, static_cast<ASInt32>(menu->items.size())));
    menu->items.insert(menu->items.begin() + static_cast<std::ptrdiff_t>(index), item);
}

void AVMenuRelease(AVMenu menu) { Call("AVMenuRelease", menu).ReleaseMenu(menu); }

AVToolBar AVAppGetToolBar() { return Call("AVAppGetToolBar").toolBar(); }

AVToolButton AVToolBarGetButtonByName(AVToolBar toolBar, ASAtom name)
{
    HostCore& host = Call("AVToolBarGetButtonByName");
    if (toolBar != host.toolBar())
        host.Raise(kErrorBadParameter);
    return host.FindToolButton(name);
}

AVToolButton AVToolButtonNew(ASAtom name, HostBitmap icon, ASBool longOnly, ASBool isSeparator)
{
    // The button starts without procedures or help text; the setters below fill them in. The
    // loader finds buttons by walking the tool bar, so one that is not in it cannot be chosen by
    // name.
    HostCore& host = Call("AVToolButtonNew");
    AVToolButtonObject button;
    button.name = name;
    button.icon = icon;
    button.longOnly = longOnly;
    button.isSeparator = isSeparator;
    return host.NewToolButton(std::move(button));
}

void AVToolBarAddButton(AVToolBar toolBar, AVToolButton button, ASBool before, AVToolButton neighbour)
{
    HostCore& host = Call("AVToolBarAddButton");
    if (toolBar != host.toolBar())
        host.Raise(kErrorBadParameter);
    host.AddToolButton(button, before, neighbour);
}

// The loader runs menu items and tool buttons through the same templates, so these fields must
// keep the same names and meaning in both object types.
void AVToolButtonSetExecuteProc(AVToolButton button, ASCallback procedure, void* clientData)
{
    AVToolButtonObject& object = Call("AVToolButtonSetExecuteProc").ToolButton(button);
    object.execute = reinterpret_cast<AVExecuteProc>(procedure);
    object.executeData = clientData;
}

void AVToolButtonSetComputeEnabledProc(AVToolButton button, ASCallback procedure, void* clientData)
{
    AVToolButtonObject& object = Call("AVToolButtonSetComputeEnabledProc").ToolButton(button);
    object.computeEnabled = reinterpret_cast<AVComputeEnabledProc>(procedure);
    object.computeEnabledData = clientData;
}

void AVToolButtonSetHelpText(AVToolButton button, ASText helpText)
{
    HostCore& host = Call("AVToolButtonSetHelpText");
    // The characters are copied, so the plug-in keeps its text and still has to destroy it.
    host.ToolButton(button).helpText = host.Text(helpText).characters;
}

void AVConversionEnumToPDFConverters(AVConversionToPDFEnumProc callback, void* clientData)
{
    HostCore& host = Call("AVConversionEnumToPDFConverters");
    if (callback == nullptr)
        host.Raise(kErrorBadParameter);
    // The handlers passed out here are the values AVConversionConvertToPDFWithHandler takes. A
    // callback that returns false has found what it wants, and the rest are skipped.
    for (AVConversionToPDFHandler handler : Model(host).Converters())
        if (!callback(handler, clientData))
            break;
}

AVConversionStatus AVConversionConvertToPDFWithHandler(AVConversionToPDFHandler handler, ASCab settings, ASUns32 flags,
                                                       ASPathName pathName, ASFileSys fileSys, PDDoc* outDocument,
                                                       void*)
{
    HostCore& host = Call("AVConversionConvertToPDFWithHandler");
    // Bad arguments are raised, while a conversion that fails is returned as a status. Checking
    // outDocument first means a finished document has somewhere to go.
    if (handler == nullptr || outDocument == nullptr || fileSys != host.defaultFileSys())
        host.Raise(kErrorBadParameter);
    const AVConversionStatus status =
        Model(host).Convert(handler, host.Cabinet(settings), flags, host.PathName(pathName).path, outDocument);
    // The document is noted only on success; with another status *outDocument is not looked at.
    // The caller closes a converted document through PDDocClose.
    if (status == kAVConversionSuccess)
        Made(host, *outDocument);
    return status;
}

// --- AcroColorHFT -------------------------------------------------------------

ASUns32 ACGetWorkingProfile(ASInt32 kind, ACProfile* profile)
{
    HostCore& host = Call("ACGetWorkingProfile");
    // A status set for this call wins over the argument checks. Otherwise a null target gives 1
    // and a kind other than CMYK gives 2. *profile is written only when the result is 0.
    if (const ASUns32 status = host.ColorStatus("ACGetWorkingProfile"); status != 0 || profile == nullptr)
        return status != 0 ? status : 1;
    if (kind != kACWorkingCMYK)
        return 2;
    *profile = Made(host, host.NewProfile(host.workingProfileDescription()));
    return 0;
}

ASUns32 ACMakeColorString(ACString* string, const char* text, ASUns32)
{
    HostCore& host = Call("ACMakeColorString");
    if (const ASUns32 status = host.ColorStatus("ACMakeColorString"); status != 0 || string == nullptr)
        return status != 0 ? status : 1;
    // A null text makes an empty colour string rather than an error. Each char becomes one UTF-16
    // unit with no decoding, which is exact for ASCII.
    const std::string narrow = text != nullptr ? text : "";
    *string = Made(host, host.NewColorString(std::u16string(narrow.begin(), narrow.end())));
    return 0;
}

ASUns32 ACGetProfileDescription(ACProfile profile, ACString* description)
{
    HostCore& host = Call("ACGetProfileDescription");
    // The profile handle is looked up before the status, so a bad handle is noticed even when the
    // call is set to fail.
    const ACProfileObject& object = host.Profile(profile);
    if (const ASUns32 status = host.ColorStatus("ACGetProfileDescription"); status != 0 || description == nullptr)
        return status != 0 ? status : 1;
    // Fills a string the caller already holds, for example one from ACMakeColorString; no new one
    // is made, so there is still just one to release.
    host.ColorString(*description).characters = object.description;
    return 0;
}

ASUns32 ACColorStringAsASCII(ACString string, char* buffer, ASUns32* count, ASUns32 maximum)
{
    HostCore& host = Call("ACColorStringAsASCII");
    const ACStringObject& object = host.ColorString(string);
    // Callers give 255: the 256th byte of their buffer keeps its terminator.
    if (maximum != 255)
        host.Misuse("colour string read with a maximum other than 255");
    if (const ASUns32 status = host.ColorStatus("ACColorStringAsASCII"); status != 0 || buffer == nullptr)
        return status != 0 ? status : 1;
    // Counts the bytes stored and serves as the next index. With a maximum of 255, a string of 300
    // units stores 255 bytes at indices 0 to 254 and reports 255.
    ASUns32 written = 0;
    for (char16_t unit : object.characters) {
        if (written >= maximum)
            break;
        // Units outside ASCII become a question mark, one for one, so a character held as a
        // surrogate pair yields two. No terminator is written; the caller goes by the count or
        // clears the buffer beforehand.
        buffer[written++] = unit < 0x80 ? static_cast<char>(unit) : '?';
    }
    if (count != nullptr)
        *count = written;
    return 0;
}

ASUns32 ACReleaseColorString(ACString string)
{
    // ColorStatus is not asked here, so a status set to make colour calls fail does not keep a
    // plug-in from giving its string back.
    Call("ACReleaseColorString", string).ReleaseColorString(string);
    return 0;
}

ASUns32 ACReleaseProfile(ACProfile profile)
{
    Call("ACReleaseProfile", profile).ReleaseProfile(profile);
    return 0;
}

// --- The tables ---------------------------------------------------------------

constexpr ASVersion kServedVersion = MakeHostVersion(9, 0);

// The tables are filled by position: the version first, then the procedures in the order the table
// type declares them. A new procedure must go in at the same place in both.
const CoreHFT kCore{
    kServedVersion,       ASGetHostTable,      ASAtomFromString,        ASAtomGetString,    ASCallbackCreate,
    ASPushExceptionFrame, ASPopExceptionFrame, ASGetExceptionErrorCode, ASGetConfiguration,
};

const AcroSupportHFT kAcroSupport{
    kServedVersion,
    ASGetErrorStringASText,
    ASmalloc,
    ASfree,
    ASGetDefaultFileSysForPath,
    ASFileSysCreatePathName,
    ASFileSysReleasePath,
    ASFileSysDisplayASTextFromPath,
    ASFileSysOpenFile,
    ASFileGetFileSys,
    ASFileAcquirePathName,
    ASFileClose,
    ASFileStmWrOpen,
    ASStmClose,
};

const ASExtraHFT kASExtra{
    kServedVersion, ASTextNew,    ASTextFromUnicode, ASTextGetUnicode,
    ASTextDestroy,  ASCabinetNew, ASCabinetCopy,     ASCabinetDestroy,
};

const PDModelHFT kPDModel{
    kServedVersion, PDDocGetNumPages,      PDDocAcquirePage, PDPageRelease, PDPageEnumInks,
    PDDocGetFile,   PDPageMakeSeparations, PDDocSave,        PDDocClose,
};

// Order matters most here, because several neighbours share a signature. Swapping
// AVMenuItemSetExecuteProc and AVMenuItemSetComputeEnabledProc would still compile, and each would
// then store its procedure in the other's field.
const AcroViewHFT kAcroView{
    kServedVersion,
    AVAppGetActiveDoc,
    AVDocGetPDDoc,
    AVSysGetCursor,
    AVSysGetStandardCursor,
    AVSysSetCursor,
    AVAlertWithParams,
    AVAppGetMenubar,
    AVMenubarAcquireMenuByName,
    AVMenuItemNewWithASText,
    AVMenuItemSetExecuteProc,
    AVMenuItemSetComputeEnabledProc,
    AVMenuAddMenuItem,
    AVMenuRelease,
    AVAppGetToolBar,
    AVToolBarGetButtonByName,
    AVToolButtonNew,
    AVToolBarAddButton,
    AVToolButtonSetExecuteProc,
    AVToolButtonSetComputeEnabledProc,
    AVToolButtonSetHelpText,
    AVConversionEnumToPDFConverters,
    AVConversionConvertToPDFWithHandler,
};

const AcroColorHFT kAcroColor{
    kServedVersion,       ACGetWorkingProfile,  ACMakeColorString, ACGetProfileDescription,
    ACColorStringAsASCII, ACReleaseColorString, ACReleaseProfile,
};

// Holds a version and no procedures. It lets a plug-in's request for these tables succeed, and the
// eight names below that use it share this one object.
const UnusedHFT kUnused{kServedVersion};

// The pointer has lost its type, so the name is all that tells a plug-in which table type to cast
// to. A row with the wrong pairing would compile.
struct ServedTable {
    const char* name;
    const void* table;
};

// Names are matched exactly, including case and any suffix: "AcroColorHFT" is found, "AcroColor"
// is not.
const ServedTable kServedTables[] = {
    {"Core", &kCore},          {"AcroSupport", &kAcroSupport},
    {"ASExtra", &kASExtra},    {"PDModel", &kPDModel},
    {"AcroView", &kAcroView},  {"AcroColorHFT", &kAcroColor},
    {"Cos", &kUnused},         {"PDFEditWrite", &kUnused},
    {"PDFEditRead", &kUnused}, {"PagePDEContent", &kUnused},
    {"PDSWrite", &kUnused},    {"PDSRead", &kUnused},
    {"PDSysFont", &kUnused},   {"Win", &kUnused},
};

}  // namespace

// Goes around FindTable, so withholding "Core" or changing its version does not affect the table
// the loader puts into the setup record.
const CoreHFT* HostCore::coreTable() const { return &kCore; }

const void* HostCore::FindTable(ASAtom name, ASVersion minimumVersion)
{
    const std::string wanted = AtomString(name);
    // Checked first, so a withheld table stays hidden even if a version has been set for it.
    if (withheldTables_.count(wanted) > 0)
        return nullptr;
    for (const ServedTable& served : kServedTables) {
        if (wanted != served.name)
            continue;
        // A version set for this name replaces the served one in the comparison only; the version
        // field inside the table stays at 9.0. With 9.0 offered, a request for 9.0 or lower gets
        // the table and a higher one gets null.
        auto version = tableVersions_.find(wanted);
        const ASVersion offered = version != tableVersions_.end() ? version->second : kServedVersion;
        return offered >= minimumVersion ? served.table : nullptr;
    }
    return nullptr;
}

}  // namespace hostcore
