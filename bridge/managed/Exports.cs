using System;
using System.Runtime.CompilerServices;
using System.Windows.Forms;
using Tarnpanel;

namespace Tarnbridge
{
    // The bodies of the bridge's three exports. The native library passes the
    // caller's containers as their addresses; only NativeServices touches them.
    static class Exports
    {
        static void LoadLibrary()
        {
            // No test for an earlier registration: each call adds one more.
            AppDomain.CurrentDomain.AssemblyResolve += AssemblyLocator.ResolveHandler;
        }

        static bool ShowMainForm(IntPtr plateNameList, IntPtr outNameList, IntPtr szOutDir)
        {
            bool result = false;
            Cursor savedCursor = Cursor.Current;
            Cursor.Current = Cursors.WaitCursor;
            try {
                result = RunMainForm(plateNameList, outNameList, szOutDir);
            } finally {
                Cursor.Current = savedCursor;
            }
            return result;
        }

        // Apart from ShowMainForm, so that a Tarnpanel that cannot be found
        // fails here, inside the cursor's restoring frame.
        [MethodImpl(MethodImplOptions.NoInlining)]
        static bool RunMainForm(IntPtr plateNameList, IntPtr outNameList, IntPtr szOutDir)
        {
            MainForm form = new MainForm();
            int nameCount = NativeServices.NarrowListCount(plateNameList);
            for (int i = 0; i < nameCount; ++i)
                form.AddPlateName(Conversions.FromNarrow(NativeServices.NarrowListItem(plateNameList, i)));

            // Any close but OK leaves the caller's containers as they came.
            if (form.ShowDialog() != DialogResult.OK)
                return false;

            NativeServices.ClearNarrowList(outNameList);
            int count = form.GetOutPlateCount();
            for (int index = 0; index < count; ++index)
                if (!NativeServices.AppendNarrow(outNameList, Conversions.ToNarrow(form.GetOutPlateName(index))))
                    throw new OutOfMemoryException("The chosen plate names cannot be stored.");

            if (!NativeServices.AssignWide(szOutDir, Conversions.ToWide(form.GetOutFolder())))
                throw new OutOfMemoryException("The output folder cannot be stored.");
            return true;
        }

        static void GetImageFolder(IntPtr szFolder)
        {
            if (!NativeServices.AssignWide(szFolder, Conversions.ToWide(UIUtils.GetImageFolder())))
                throw new OutOfMemoryException("The image folder cannot be stored.");
        }
    }
}
