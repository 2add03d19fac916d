// The host's side of the opaque handles: what a text, a path, a file, a page
// or a menu item is inside our hosts. Only host code includes this file; the
// plug-in sees the handles as opaque pointers.
#pragma once

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "Tarnwick/host/HostTables.h"

struct ASTextObject {
    std::u16string characters;
};

struct ASFileSysObject {
    std::string name;
};

struct ASPathNameObject {
    std::u16string path;
};

struct ASFileObject {
    std::u16string path;
    std::FILE* handle = nullptr;
    ASUns16 mode = 0;
    // A document's own file belongs to the document, not to whoever asked.
    bool ownedByDocument = false;
};

struct ASStmObject {
    ASFile file = nullptr;
};

struct ASCabObject {
    std::map<std::string, std::string> entries;
};

struct ASExtensionObject {
    std::string name;
};

// A document of a host; each host derives its own.
struct PDDocObject {
    virtual ~PDDocObject() = default;
    std::u16string path;          // where it was opened from or will be saved; may be empty
    ASFile file = nullptr;        // the document's own file, or null
    bool fromConversion = false;  // made by a converter: the caller closes it
};

struct PDPageObject {
    PDDoc document = nullptr;
    ASInt32 pageIndex = -1;
};

struct AVDocObject {
    PDDoc document = nullptr;
};

struct AVCursorObject {
    ASInt32 id = 0;
};

struct AVMenuItemObject {
    std::u16string title;
    std::string name;
    ASExtension owner = nullptr;
    ASInt32 position = 0;
    AVExecuteProc execute = nullptr;
    AVComputeEnabledProc computeEnabled = nullptr;
    void* executeData = nullptr;
    void* computeEnabledData = nullptr;
    ASBool longMenusOnly = 0;
    char shortcut = 0;
    ASUns32 flags = 0;
    HostBitmap icon = nullptr;
    AVMenu submenu = nullptr;
};

struct AVMenuObject {
    std::string name;
    std::vector<AVMenuItem> items;
};

struct AVMenubarObject {
    std::vector<AVMenu> menus;
};

struct AVToolButtonObject {
    ASAtom name = kASAtomNull;
    HostBitmap icon = nullptr;
    ASBool longOnly = 0;
    ASBool isSeparator = 0;
    std::u16string helpText;
    AVExecuteProc execute = nullptr;
    AVComputeEnabledProc computeEnabled = nullptr;
    void* executeData = nullptr;
    void* computeEnabledData = nullptr;
};

struct AVToolBarObject {
    std::vector<AVToolButton> buttons;
};

struct ACProfileObject {
    std::u16string description;
};

struct ACStringObject {
    std::u16string characters;
};
