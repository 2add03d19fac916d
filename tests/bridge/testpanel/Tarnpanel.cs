using System;
using System.IO;
using System.Reflection;
using System.Windows.Forms;

[assembly: AssemblyTitle("Tarnpanel")]
[assembly: AssemblyDescription("Stand-in plate dialog for the bridge's tests")]
[assembly: AssemblyVersion("1.0.0.0")]

// A plate dialog with the real one's identity and members whose answers the
// test sets in the environment:
//   TESTPANEL_RESULT        the DialogResult name ShowDialog ends with (OK)
//   TESTPANEL_PLATES        the chosen plates, separated by "|", "<null>" for
//                           a null name; unset: the names offered, echoed
//   TESTPANEL_COUNT         what GetOutPlateCount reports instead of the
//                           number of chosen plates
//   TESTPANEL_FOLDER        GetOutFolder ("<null>" for null)
//   TESTPANEL_IMAGE_FOLDER  UIUtils.GetImageFolder ("<null>" for null)
//   TESTPANEL_THROW         the member that throws: MainForm, AddPlateName,
//                           GetOutPlateName or GetImageFolder
//   TESTPANEL_LOG           a file that receives one line per call
namespace Tarnpanel
{
    static class TestSettings
    {
        internal const string Null = "<null>";

        internal static string Get(string name, string fallback)
        {
            string value = Environment.GetEnvironmentVariable(name);
            if (value == null)
                return fallback;
            return value == Null ? null : value;
        }

        internal static void ThrowIfAsked(string member)
        {
            if (Environment.GetEnvironmentVariable("TESTPANEL_THROW") == member)
                throw new InvalidOperationException("test panel fails in " + member);
        }

        internal static void Log(string line)
        {
            string log = Environment.GetEnvironmentVariable("TESTPANEL_LOG");
            if (!string.IsNullOrEmpty(log))
                File.AppendAllText(log, line + "\n");
        }
    }

    public class MainForm : Form
    {
        readonly System.Collections.Generic.List<string> offered = new System.Collections.Generic.List<string>();
        string[] chosen;

        public MainForm()
        {
            TestSettings.Log("MainForm");
            TestSettings.ThrowIfAsked("MainForm");
            Shown += delegate {
                TestSettings.Log("ShowDialog cursor=" + (Cursor.Current == Cursors.WaitCursor ? "wait" : "other"));
                DialogResult = (DialogResult)Enum.Parse(typeof(DialogResult), TestSettings.Get("TESTPANEL_RESULT", "OK"));
            };
        }

        public void AddPlateName(string plateName)
        {
            TestSettings.Log("AddPlateName " + plateName);
            TestSettings.ThrowIfAsked("AddPlateName");
            offered.Add(plateName);
        }

        string[] Chosen()
        {
            if (chosen == null) {
                string plates = Environment.GetEnvironmentVariable("TESTPANEL_PLATES");
                chosen = plates == null ? offered.ToArray() : plates.Length == 0 ? new string[0] : plates.Split('|');
                for (int i = 0; i < chosen.Length; ++i)
                    if (chosen[i] == TestSettings.Null)
                        chosen[i] = null;
            }
            return chosen;
        }

        public int GetOutPlateCount()
        {
            TestSettings.Log("GetOutPlateCount");
            string count = Environment.GetEnvironmentVariable("TESTPANEL_COUNT");
            return count != null ? int.Parse(count) : Chosen().Length;
        }

        public string GetOutPlateName(int index)
        {
            TestSettings.Log("GetOutPlateName " + index);
            TestSettings.ThrowIfAsked("GetOutPlateName");
            return Chosen()[index];
        }

        public string GetOutFolder()
        {
            TestSettings.Log("GetOutFolder");
            return TestSettings.Get("TESTPANEL_FOLDER", "/chosen/out");
        }
    }

    public static class UIUtils
    {
        public static string GetImageFolder()
        {
            TestSettings.Log("GetImageFolder");
            TestSettings.ThrowIfAsked("GetImageFolder");
            return TestSettings.Get("TESTPANEL_IMAGE_FOLDER", "/test/image");
        }
    }
}
