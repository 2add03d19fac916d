using System;
using System.Drawing;
using System.Windows.Forms;

// The host's alert as a window, for a run whose plates were chosen in the
// plate dialog, so that its outcome is seen where the question was asked:
//   mono AlertWindow.exe <title> note|stop <message>
// It returns when the user closes it. When the plate dialog answers by
// itself (TARNPANEL_ANSWER), so does the alert, after TARNPANEL_DELAY_MS.
static class AlertWindow
{
    static int Main(string[] args)
    {
        if (args.Length != 3 || (args[1] != "note" && args[1] != "stop")) {
            Console.Error.WriteLine("usage: AlertWindow.exe <title> note|stop <message>");
            return 2;
        }
        Application.EnableVisualStyles();
        using (Form window = NewWindow(args[0], args[1] == "note" ? SystemIcons.Information : SystemIcons.Error, args[2])) {
            if (!string.IsNullOrEmpty(Environment.GetEnvironmentVariable("TARNPANEL_ANSWER")))
                CloseWhenShown(window);
            Application.Run(window);
        }
        return 0;
    }

    static Form NewWindow(string title, Icon icon, string message)
    {
        Form window = new Form();
        window.Name = "alertWindow";
        window.Text = title;
        window.FormBorderStyle = FormBorderStyle.FixedDialog;
        window.MinimizeBox = false;
        window.MaximizeBox = false;
        window.StartPosition = FormStartPosition.CenterScreen;
        window.AutoSize = true;
        window.AutoSizeMode = AutoSizeMode.GrowAndShrink;
        window.Padding = new Padding(12);

        TableLayoutPanel layout = new TableLayoutPanel();
        layout.AutoSize = true;
        layout.ColumnCount = 2;
        layout.RowCount = 2;
        PictureBox picture = new PictureBox();
        picture.Image = icon.ToBitmap();
        picture.SizeMode = PictureBoxSizeMode.AutoSize;
        Label text = new Label();
        text.Name = "alertMessage";
        text.Text = message;
        text.AutoSize = true;
        text.MaximumSize = new Size(520, 0);
        text.Margin = new Padding(12, 4, 4, 12);
        Button ok = new Button();
        ok.Name = "okButton";
        ok.Text = "OK";
        ok.DialogResult = DialogResult.OK;
        ok.Anchor = AnchorStyles.Right;
        window.AcceptButton = ok;
        window.CancelButton = ok;
        layout.Controls.Add(picture, 0, 0);
        layout.Controls.Add(text, 1, 0);
        layout.Controls.Add(ok, 1, 1);
        window.Controls.Add(layout);
        ok.Click += delegate { window.Close(); };
        return window;
    }

    static void CloseWhenShown(Form window)
    {
        int delay;
        if (!int.TryParse(Environment.GetEnvironmentVariable("TARNPANEL_DELAY_MS"), out delay) || delay < 1)
            delay = 1;
        window.Shown += delegate {
            Timer timer = new Timer();
            timer.Interval = delay;
            timer.Tick += delegate {
                timer.Stop();
                window.Close();
            };
            timer.Start();
        };
    }
}
