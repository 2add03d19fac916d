using System;
using System.Runtime.CompilerServices;

namespace Tarnbridge
{
    // What the bridge's native library provides to its managed half: the
    // platform's module lookup, path splitting and ANSI code page, and the
    // caller's containers, known here only by their addresses.
    static class NativeServices
    {
        // The file name of the bridge's native library on this platform.
        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern string BridgeModuleFileName();

        // The loaded module of that file name, or zero.
        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern IntPtr FindLoadedModule(string fileName);

        // The module's full path; empty when it cannot be read.
        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern string ModuleFileName(IntPtr module);

        // Drive, folder (with its closing separator), file name, extension;
        // null when the path does not split.
        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern string[] SplitPath(string path);

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern string AnsiCodePage();

        // Null when the bytes are not text in the code page.
        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern string AnsiToString(byte[] bytes);

        // Null when the code page cannot convert the text.
        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern byte[] StringToAnsi(string text);

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern int NarrowListCount(IntPtr list);

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern byte[] NarrowListItem(IntPtr list, int index);

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern void ClearNarrowList(IntPtr list);

        // False when the entry cannot be stored.
        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern bool AppendNarrow(IntPtr list, byte[] bytes);

        // False when the text cannot be stored.
        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern bool AssignWide(IntPtr target, string text);
    }
}
