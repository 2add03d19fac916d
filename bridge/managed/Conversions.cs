using System;

namespace Tarnbridge
{
    // Strings between the managed side and the caller: folders as UTF-16
    // code units unchanged, plate names as bytes in the ANSI code page.
    static class Conversions
    {
        // A plate name from its bytes up to the first zero byte.
        internal static string FromNarrow(byte[] bytes)
        {
            if (bytes == null)
                throw new ArgumentNullException("bytes", "A plate name is missing.");
            int end = Array.IndexOf(bytes, (byte)0);
            if (end >= 0)
                Array.Resize(ref bytes, end);
            string text = NativeServices.AnsiToString(bytes);
            if (text == null)
                throw new ArgumentException("A plate name is not text in the ANSI code page " +
                                            NativeServices.AnsiCodePage() + ".", "bytes");
            return text;
        }

        internal static string ToWide(string text)
        {
            if (text == null)
                throw new ArgumentNullException("text", "The dialog gave no folder.");
            return text;
        }

        // A character the code page lacks becomes its default character.
        internal static byte[] ToNarrow(string text)
        {
            if (text == null)
                throw new ArgumentNullException("text", "The dialog gave no plate name.");
            if (text.Length == 0)
                return new byte[0];
            byte[] bytes = NativeServices.StringToAnsi(text);
            if (bytes == null)
                throw new ArgumentException("The plate name \"" + text + "\" cannot be converted to the ANSI code page " +
                                            NativeServices.AnsiCodePage() + ".", "text");
            return bytes;
        }
    }
}
