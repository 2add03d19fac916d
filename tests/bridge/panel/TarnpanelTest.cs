using System;
using System.Collections.Generic;
using System.Drawing;
using System.Reflection;
using System.Windows.Forms;
using Tarnpanel;

// The plate dialog on screen, as the user handles it: resizing the window,
// reading long plate names, seeing how many plates are chosen. It needs an
// X display. One case per run, so that each starts from a fresh dialog:
//   mono TarnpanelTest.exe <case>    (--list prints the cases)
static class TarnpanelTest
{
    static readonly Dictionary<string, Action> Cases = new Dictionary<string, Action> {
        { "ControlsFollowTheWindowSize", ControlsFollowTheWindowSize },
        { "ShrinkingStopsBeforeControlsOverlap", ShrinkingStopsBeforeControlsOverlap },
        { "ALongPlateNameScrollsIntoView", ALongPlateNameScrollsIntoView },
        { "TheDialogShowsHowManyPlatesAreChosen", TheDialogShowsHowManyPlatesAreChosen },
        { "TheDialogSpeaksTheHostsLanguage", TheDialogSpeaksTheHostsLanguage },
        { "AtItsSmallestTheWindowKeepsSixRowsOfPlates", AtItsSmallestTheWindowKeepsSixRowsOfPlates },
        { "TheFolderFieldStartsWhereTheHostSays", TheFolderFieldStartsWhereTheHostSays },
    };

    static readonly List<string> failures = new List<string>();

    static int Main(string[] args)
    {
        if (args.Length == 1 && args[0] == "--list") {
            foreach (string name in Cases.Keys)
                Console.WriteLine(name);
            return 0;
        }
        Action test;
        if (args.Length != 1 || !Cases.TryGetValue(args[0], out test)) {
            Console.Error.WriteLine("usage: TarnpanelTest.exe --list | <case>");
            return 2;
        }
        Environment.SetEnvironmentVariable("TARNPANEL_ANSWER", null);  // a person, not the automation
        try {
            test();
        } catch (Exception failure) {
            failures.Add(failure.ToString());
        }
        foreach (string failure in failures)
            Console.Error.WriteLine("FAILED: " + failure);
        Console.WriteLine(failures.Count == 0 ? "passed" : failures.Count + " failures");
        return failures.Count == 0 ? 0 : 1;
    }

    static void Expect(bool condition, string what)
    {
        if (!condition)
            failures.Add(what);
    }

    static List<string> Plates(int count)
    {
        List<string> plates = new List<string> { "Cyan", "Magenta", "Yellow", "Black" };
        for (int i = plates.Count; i < count; ++i)
            plates.Add("PANTONE " + (100 + i) + " C");
        return plates.GetRange(0, count);
    }

    // The dialog on screen with `plates` offered, as the bridge prepares it.
    static MainForm ShowDialog(IEnumerable<string> plates)
    {
        MainForm form = new MainForm();
        foreach (string plate in plates)
            form.AddPlateName(plate);
        form.Show();
        Application.DoEvents();
        return form;
    }

    static T Find<T>(Form form, string name) where T : Control
    {
        Control[] found = form.Controls.Find(name, true);
        if (found.Length != 1)
            throw new InvalidOperationException("the dialog has no single control named " + name);
        return (T)found[0];
    }

    static void Resize(Form form, Size clientSize)
    {
        form.ClientSize = clientSize;
        Application.DoEvents();
    }

    static Dictionary<string, Rectangle> Layout(Form form)
    {
        Dictionary<string, Rectangle> bounds = new Dictionary<string, Rectangle>();
        foreach (Control control in form.Controls)
            bounds[control.Name] = control.Bounds;
        return bounds;
    }

    // Every control lies inside the window and on none of the others.
    static void ExpectInsideAndApart(Form form, string when)
    {
        Rectangle client = form.ClientRectangle;
        List<Control> controls = new List<Control>();
        foreach (Control control in form.Controls)
            if (control.Visible)
                controls.Add(control);
        for (int i = 0; i < controls.Count; ++i) {
            Expect(client.Contains(controls[i].Bounds),
                   when + ": " + controls[i].Name + " " + controls[i].Bounds + " lies outside the window " + client);
            for (int j = i + 1; j < controls.Count; ++j)
                Expect(!controls[i].Bounds.IntersectsWith(controls[j].Bounds),
                       when + ": " + controls[i].Name + " " + controls[i].Bounds + " overlaps " +
                       controls[j].Name + " " + controls[j].Bounds);
        }
    }

    // The plate list takes the room a larger window gives; what reaches
    // further right than the list keeps to the right edge, what lies below it
    // to the bottom edge, and the folder field, as wide as the list, widens
    // with it.
    static void ControlsFollowTheWindowSize()
    {
        Size[] growths = { new Size(0, 0), new Size(360, 0), new Size(0, 280), new Size(560, 340) };
        foreach (Size growth in growths) {
            MainForm form = ShowDialog(Plates(34));
            string when = "grown by " + growth;
            Expect(form.FormBorderStyle == FormBorderStyle.Sizable, "the user can drag the window's edges");
            Size first = form.ClientSize;
            Dictionary<string, Rectangle> before = Layout(form);
            Resize(form, first + growth);
            Expect(form.ClientSize == first + growth, when + ": the window is " + form.ClientSize);
            Dictionary<string, Rectangle> after = Layout(form);

            Rectangle listBefore = before["plateList"];
            Rectangle listAfter = after["plateList"];
            Expect(listAfter.Location == listBefore.Location && listAfter.Size == listBefore.Size + growth,
                   when + ": the plate list is " + listAfter + ", was " + listBefore);
            foreach (string name in before.Keys) {
                if (name == "plateList")
                    continue;
                Rectangle was = before[name];
                Rectangle now = after[name];
                int left = was.Right > listBefore.Right ? was.Left + growth.Width : was.Left;
                int top = was.Top >= listBefore.Bottom ? was.Top + growth.Height : was.Top;
                int width = was.Right == listBefore.Right ? was.Width + growth.Width : was.Width;
                Expect(now == new Rectangle(left, top, width, was.Height),
                       when + ": " + name + " is " + now + ", was " + was);
            }
            ExpectInsideAndApart(form, when);
            form.Close();
        }
    }

    static void ShrinkingStopsBeforeControlsOverlap()
    {
        MainForm form = ShowDialog(Plates(6));
        Size first = form.ClientSize;
        foreach (Size small in new[] { new Size(first.Width - 100, first.Height), new Size(first.Width, 120),
                                       new Size(50, 40) }) {
            Resize(form, small);
            ExpectInsideAndApart(form, "shrunk to " + small);
            Resize(form, first);
        }
        form.Close();
    }

    // The rightmost column of the list's rows [top, bottom) that shows
    // text, drawn as the screen shows it; -1 for none.
    static int RightmostInk(CheckedListBox list, int top, int bottom)
    {
        using (Bitmap picture = new Bitmap(list.Width, list.Height)) {
            list.DrawToBitmap(picture, new Rectangle(Point.Empty, list.Size));
            for (int x = list.Width - 1; x >= 0; --x)
                for (int y = top; y < bottom; ++y)
                    if (picture.GetPixel(x, y).GetBrightness() < 0.4f)
                        return x;
        }
        return -1;
    }

    // Mono draws the list's horizontal scroll bar itself, as a child it keeps
    // in a field.
    static ScrollBar HorizontalScrollBar(ListBox list)
    {
        FieldInfo field = typeof(ListBox).GetField("hscrollbar", BindingFlags.NonPublic | BindingFlags.Instance);
        if (field == null)
            throw new InvalidOperationException("this runtime's list box keeps its scroll bar elsewhere");
        return (ScrollBar)field.GetValue(list);
    }

    // A name wider than the list runs off its edge at first; scrolled to the
    // end, it ends short of that edge.
    static void ALongPlateNameScrollsIntoView()
    {
        string[][] offers = {
            new[] { "Cyan", "Magenta" },
            new[] { "Cyan", "PANTONE 7406 C Fluorescent Yellow for the Overprinted Varnish Base" },
            new[] { "Cyan", "特色 金赤 DIC 156 (パッケージ用 高濃度インキ、ニス下地用)" },
        };
        foreach (string[] plates in offers) {
            MainForm form = ShowDialog(plates);
            CheckedListBox list = Find<CheckedListBox>(form, "plateList");
            ScrollBar scrollBar = HorizontalScrollBar(list);
            string name = plates[1];
            bool wide = TextRenderer.MeasureText(name, list.Font).Width > list.ClientSize.Width;
            Expect(scrollBar.Visible == wide,
                   name + ": a horizontal scroll bar " + (wide ? "is needed" : "is not needed"));
            if (wide && scrollBar.Visible) {
                Rectangle row = list.GetItemRectangle(1);
                // Where the list cuts the name off: a stroke of it lands there
                // within a few pixels of scrolling.
                int cut = -1;
                for (int offset = 0; offset < 12; ++offset) {
                    scrollBar.Value = offset;
                    Application.DoEvents();
                    cut = Math.Max(cut, RightmostInk(list, row.Top + 2, row.Bottom - 2));
                }
                Expect(cut >= list.ClientSize.Width - 3, name + ": the name runs off the list at first, to " + cut);
                scrollBar.Value = scrollBar.Maximum - scrollBar.LargeChange + 1;
                Application.DoEvents();
                int end = RightmostInk(list, row.Top + 2, row.Bottom - 2);
                Expect(end > 0 && end < cut, name + ": scrolled to the end, it ends at " + end + ", cut off at " + cut);
            }
            form.Close();
        }
    }

    static void TheDialogShowsHowManyPlatesAreChosen()
    {
        Environment.SetEnvironmentVariable("TARNPANEL_LANGUAGE", "ja");
        MainForm form = ShowDialog(Plates(34));
        Label count = Find<Label>(form, "chosenCountLabel");
        CheckedListBox list = Find<CheckedListBox>(form, "plateList");
        Expect(count.Text == "全 34 版中 34 版を選択", "at first: " + count.Text);
        list.SetItemChecked(2, false);
        list.SetItemChecked(30, false);
        Expect(count.Text == "全 34 版中 32 版を選択", "two unchecked: " + count.Text);
        list.SetItemChecked(2, false);
        Expect(count.Text == "全 34 版中 32 版を選択", "one unchecked again: " + count.Text);
        Find<Button>(form, "selectNoneButton").PerformClick();
        Expect(count.Text == "全 34 版中 0 版を選択", "after select none: " + count.Text);
        list.SetItemChecked(33, true);
        Expect(count.Text == "全 34 版中 1 版を選択", "one checked: " + count.Text);
        Find<Button>(form, "selectAllButton").PerformClick();
        Expect(count.Text == "全 34 版中 34 版を選択", "after select all: " + count.Text);
        form.AddPlateName("Wick Green");
        Expect(count.Text == "全 35 版中 35 版を選択", "one more offered: " + count.Text);
        ExpectInsideAndApart(form, "with the count shown");
        form.Close();
    }

    // The host's language decides; without one, the user interface culture.
    static void TheDialogSpeaksTheHostsLanguage()
    {
        var cases = new[] {
            new { language = "en", plates = "&Plates to output:", cancel = "Cancel", count = "2 of 3 plates chosen" },
            new { language = "ja", plates = "出力する版(&P):", cancel = "キャンセル", count = "全 3 版中 2 版を選択" },
        };
        foreach (var testCase in cases) {
            Environment.SetEnvironmentVariable("TARNPANEL_LANGUAGE", testCase.language);
            MainForm form = ShowDialog(Plates(3));
            Find<CheckedListBox>(form, "plateList").SetItemChecked(0, false);
            string when = "language " + testCase.language;
            Expect(Find<Label>(form, "plateLabel").Text == testCase.plates, when + ": " + Find<Label>(form, "plateLabel").Text);
            Expect(Find<Button>(form, "cancelButton").Text == testCase.cancel, when + ": " + Find<Button>(form, "cancelButton").Text);
            Expect(Find<Label>(form, "chosenCountLabel").Text == testCase.count, when + ": " + Find<Label>(form, "chosenCountLabel").Text);
            ExpectInsideAndApart(form, when);
            form.Close();
        }
        Environment.SetEnvironmentVariable("TARNPANEL_LANGUAGE", null);
        MainForm byCulture = ShowDialog(Plates(1));
        bool japanese = System.Globalization.CultureInfo.CurrentUICulture.TwoLetterISOLanguageName == "ja";
        string cancel = Find<Button>(byCulture, "cancelButton").Text;
        Expect(cancel == (japanese ? "キャンセル" : "Cancel"), "by the culture " + System.Globalization.CultureInfo.CurrentUICulture.Name + ": " + cancel);
        byCulture.Close();
    }

    static void AtItsSmallestTheWindowKeepsSixRowsOfPlates()
    {
        MainForm form = ShowDialog(Plates(34));
        CheckedListBox list = Find<CheckedListBox>(form, "plateList");
        Resize(form, new Size(1, 1));
        Expect(list.ClientSize.Height >= 6 * list.ItemHeight,
               "at the smallest the list is " + list.ClientSize.Height + " pixels high, rows of " + list.ItemHeight);
        ExpectInsideAndApart(form, "at the smallest");
        form.Close();
    }

    static void TheFolderFieldStartsWhereTheHostSays()
    {
        foreach (string folder in new[] { "/srv/jobs/Flyer", null }) {
            Environment.SetEnvironmentVariable("TARNPANEL_START_FOLDER", folder);
            MainForm form = ShowDialog(Plates(2));
            string text = Find<TextBox>(form, "folderBox").Text;
            Expect(text == (folder ?? ""), "with " + (folder ?? "no folder") + " the field holds \"" + text + "\"");
            Expect(Find<Button>(form, "okButton").Enabled == (folder != null), "OK with " + (folder ?? "no folder"));
            form.Close();
        }
    }
}
