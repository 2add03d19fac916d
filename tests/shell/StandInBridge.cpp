// A stand-in for the dialog bridge, built as a library of the bridge's file
// name with the bridge's three exports, for tests that load the real plug-in.
//
// Its answers come from the script file named by $TARNBRIDGE_STANDIN_SCRIPT,
// read anew at every call, one "key=value" a line:
//   dialog=ok|cancel|fail   how the plate dialog ends (cancel when absent);
//                           fail raises what the real bridge raises
//   chosen=NAME             one chosen plate name a line, in order
//   outDir=PATH             the chosen output folder
//   imageFolder=PATH        the image folder
//   imageFolderFails=1      the image folder query raises
// Every call appends one line to the file named by $TARNBRIDGE_STANDIN_LOG:
// the function, a tab, the stand-in's own file path, and for the dialog a
// tab and the offered names joined by '|'.

#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "bridge/Tarnbridge.h"
#include "platform/Platform.h"

#if defined(_WIN32)
#define STANDIN_EXPORT __declspec(dllexport)
#else
#define STANDIN_EXPORT __attribute__((visibility("default")))
#endif

namespace {

struct Script {
    std::map<std::string, std::string> values;
    std::vector<std::string> chosen;

    std::string Value(const std::string& key) const
    {
        auto it = values.find(key);
        return it == values.end() ? std::string() : it->second;
    }
};

Script ReadScript()
{
    Script script;
    const char* path = std::getenv("TARNBRIDGE_STANDIN_SCRIPT");
    if (path == nullptr)
        return script;
    std::ifstream file(path);
    std::string line;
    while (std::getline(file, line)) {
        const std::size_t equals = line.find('=');
        if (equals == std::string::npos)
            continue;
        const std::string key = line.substr(0, equals);
        const std::string value = line.substr(equals + 1);
        if (key == "chosen")
            script.chosen.push_back(value);
        else
            script.values[key] = value;
    }
    return script;
}

std::string OwnPath()
{
    return platform::ToUtf8(
        platform::ModuleFileName(platform::ModuleContaining(reinterpret_cast<const void*>(&OwnPath))));
}

void Log(const std::string& function, const std::string& detail = {})
{
    const char* path = std::getenv("TARNBRIDGE_STANDIN_LOG");
    if (path == nullptr)
        return;
    std::ofstream log(path, std::ios::app);
    log << function << '\t' << OwnPath();
    if (!detail.empty())
        log << '\t' << detail;
    log << '\n';
}

}  // namespace

extern "C" {

STANDIN_EXPORT void Tarnbridge_LoadLibrary() { Log("LoadLibrary"); }

STANDIN_EXPORT bool Tarnbridge_ShowMainForm(const std::vector<std::string>& plateNameList,
                                            std::vector<std::string>& outNameList, std::u16string& szOutDir)
{
    std::string offered;
    for (std::size_t i = 0; i < plateNameList.size(); ++i)
        offered += (i > 0 ? "|" : "") + plateNameList[i];
    Log("ShowMainForm", offered);

    const Script script = ReadScript();
    const std::string answer = script.Value("dialog");
    if (answer == "fail")
        throw TarnbridgeError("System.IO.FileNotFoundException", "Could not load file or assembly 'Tarnpanel'");
    if (answer != "ok")
        return false;
    outNameList = script.chosen;
    szOutDir = platform::FromUtf8(script.Value("outDir"));
    return true;
}

STANDIN_EXPORT void Tarnbridge_GetImageFolder(std::u16string& szFolder)
{
    Log("GetImageFolder");
    const Script script = ReadScript();
    if (script.Value("imageFolderFails") == "1")
        throw TarnbridgeError("System.NullReferenceException", "the image folder is null");
    szFolder = platform::FromUtf8(script.Value("imageFolder"));
}

}  // extern "C"
