using System;
using System.Collections.Generic;
using System.Drawing;
using System.IO;
using System.Windows.Forms;

namespace Tarnpanel
{
    // The plate selection dialog: the user checks the plates to output and
    // names an existing output folder. The bridge adds the offered plates,
    // shows the dialog modally and, after OK, reads the chosen plates (in the
    // order offered) and the folder.
    //
    // The window can be resized: the plate list takes the room, the buttons
    // keep to the edges, and the window shrinks no further than six rows of
    // the list. A plate name wider than the list scrolls into view sideways.
    // The folder field starts at the folder the host names in
    // TARNPANEL_START_FOLDER (the document's own). The controls carry names,
    // by which tests find them.
    public class MainForm : Form
    {
        const string Title = "Tarnlet";
        // The fewest rows of the plate list, and its least width, that the
        // window keeps when the user shrinks it.
        const int MinimumListRows = 6;
        const int MinimumListWidth = 200;

        readonly CheckedListBox plateList = new CheckedListBox();
        readonly Label chosenCountLabel;
        readonly TextBox folderBox = new TextBox();
        readonly Button okButton = new Button();
        readonly List<string> outPlateNames = new List<string>();
        readonly DialogTexts texts = DialogTexts.ForUser();
        string outFolder = "";

        public MainForm()
        {
            Text = Title + " - " + texts.Window;
            FormBorderStyle = FormBorderStyle.Sizable;
            SizeGripStyle = SizeGripStyle.Show;
            MinimizeBox = false;
            ShowInTaskbar = false;
            StartPosition = FormStartPosition.CenterScreen;
            ClientSize = new Size(440, 400);

            const AnchorStyles topLeft = AnchorStyles.Top | AnchorStyles.Left;
            const AnchorStyles topRight = AnchorStyles.Top | AnchorStyles.Right;
            const AnchorStyles bottomLeft = AnchorStyles.Bottom | AnchorStyles.Left;
            const AnchorStyles bottomRight = AnchorStyles.Bottom | AnchorStyles.Right;

            Label plateLabel = NewLabel("plateLabel", texts.Plates, 12, 12, topLeft);
            plateList.Name = "plateList";
            plateList.SetBounds(12, 34, 300, 226);
            plateList.Anchor = AnchorStyles.Top | AnchorStyles.Bottom | AnchorStyles.Left | AnchorStyles.Right;
            plateList.CheckOnClick = true;
            plateList.IntegralHeight = false;
            plateList.HorizontalScrollbar = true;
            plateList.ItemCheck += delegate(object sender, ItemCheckEventArgs e) {
                // ItemCheck comes before the change; count with the new state.
                int checkedCount = plateList.CheckedIndices.Count + (e.NewValue == CheckState.Checked ? 1 : 0) -
                                   (e.CurrentValue == CheckState.Checked ? 1 : 0);
                UpdateChoiceControls(checkedCount);
            };
            chosenCountLabel = NewLabel("chosenCountLabel", "", 12, 266, bottomLeft);
            Button selectAllButton = NewButton("selectAllButton", texts.SelectAll, 322, 34, 106, topRight);
            selectAllButton.Click += delegate { SetAllPlates(true); };
            Button selectNoneButton = NewButton("selectNoneButton", texts.SelectNone, 322, 70, 106, topRight);
            selectNoneButton.Click += delegate { SetAllPlates(false); };

            Label folderLabel = NewLabel("folderLabel", texts.Folder, 12, 298, bottomLeft);
            folderBox.Name = "folderBox";
            folderBox.SetBounds(12, 320, 300, 24);
            folderBox.Anchor = AnchorStyles.Bottom | AnchorStyles.Left | AnchorStyles.Right;
            folderBox.TextChanged += delegate { UpdateChoiceControls(plateList.CheckedIndices.Count); };
            string startFolder = Environment.GetEnvironmentVariable("TARNPANEL_START_FOLDER");
            if (!string.IsNullOrEmpty(startFolder))
                folderBox.Text = startFolder;
            Button browseButton = NewButton("browseButton", texts.Browse, 322, 318, 106, bottomRight);
            browseButton.Click += delegate { BrowseForFolder(); };

            okButton.Name = "okButton";
            okButton.Text = "OK";
            okButton.SetBounds(226, 358, 96, 30);
            okButton.Anchor = bottomRight;
            okButton.Click += delegate { AcceptOrExplain(); };
            Button cancelButton = NewButton("cancelButton", texts.Cancel, 332, 358, 96, bottomRight);
            cancelButton.DialogResult = DialogResult.Cancel;
            AcceptButton = okButton;
            CancelButton = cancelButton;

            Controls.AddRange(new Control[] {
                plateLabel, plateList, chosenCountLabel, selectAllButton, selectNoneButton,
                folderLabel, folderBox, browseButton, okButton, cancelButton });
            UpdateChoiceControls(0);

            DialogAutomation automation = DialogAutomation.FromEnvironment();
            if (automation != null)
                automation.AnswerWhenShown(this);
        }

        // The window's decorations are known once it has a handle, so the
        // smallest window that keeps six rows of the list is set here.
        protected override void OnLoad(EventArgs e)
        {
            Size decorations = Size - ClientSize;
            int listBorder = plateList.Height - plateList.ClientSize.Height;
            Size minimumClient = new Size(
                ClientSize.Width - plateList.Width + MinimumListWidth,
                ClientSize.Height - plateList.Height + MinimumListRows * plateList.ItemHeight + listBorder);
            MinimumSize = minimumClient + decorations;
            base.OnLoad(e);
        }

        // Offers one more plate, checked.
        public void AddPlateName(string plateName)
        {
            plateList.Items.Add(plateName, true);
            UpdateChoiceControls(plateList.CheckedIndices.Count);
        }

        public int GetOutPlateCount() { return outPlateNames.Count; }

        public string GetOutPlateName(int index) { return outPlateNames[index]; }

        public string GetOutFolder() { return outFolder; }

        // The plates and folder from the environment (DialogAutomation).
        internal void FillAutomatically(DialogAutomation automation)
        {
            if (automation.Plates != null)
                for (int i = 0; i < plateList.Items.Count; ++i)
                    plateList.SetItemChecked(i, automation.Plates.Contains((string)plateList.Items[i]));
            if (automation.OutFolder != null)
                folderBox.Text = automation.OutFolder;
        }

        // The answer from the environment, as if the user clicked.
        internal void AnswerAutomatically(DialogAutomation automation)
        {
            if (!automation.Confirm) {
                DialogResult = DialogResult.Cancel;
                return;
            }
            string problem = TryAccept();
            if (problem != null)
                Console.Error.WriteLine("Tarnpanel: " + problem);
            DialogResult = problem == null ? DialogResult.OK : DialogResult.Cancel;
        }

        static Label NewLabel(string name, string text, int x, int y, AnchorStyles anchor)
        {
            Label label = new Label();
            label.Name = name;
            label.Text = text;
            label.AutoSize = true;
            label.Location = new Point(x, y);
            label.Anchor = anchor;
            return label;
        }

        static Button NewButton(string name, string text, int x, int y, int width, AnchorStyles anchor)
        {
            Button button = new Button();
            button.Name = name;
            button.Text = text;
            button.SetBounds(x, y, width, 30);
            button.Anchor = anchor;
            return button;
        }

        // "n of m chosen", and OK, which needs a folder, and a plate whenever
        // any is offered.
        void UpdateChoiceControls(int checkedCount)
        {
            chosenCountLabel.Text = texts.ChosenCount(checkedCount, plateList.Items.Count);
            okButton.Enabled = folderBox.Text.Trim().Length > 0 && (checkedCount > 0 || plateList.Items.Count == 0);
        }

        void SetAllPlates(bool isChecked)
        {
            for (int i = 0; i < plateList.Items.Count; ++i)
                plateList.SetItemChecked(i, isChecked);
        }

        void BrowseForFolder()
        {
            using (FolderBrowserDialog browser = new FolderBrowserDialog()) {
                browser.Description = texts.BrowseDescription;
                if (Directory.Exists(folderBox.Text))
                    browser.SelectedPath = folderBox.Text;
                if (browser.ShowDialog(this) == DialogResult.OK)
                    folderBox.Text = browser.SelectedPath;
            }
        }

        void AcceptOrExplain()
        {
            string problem = TryAccept();
            if (problem == null)
                DialogResult = DialogResult.OK;
            else
                MessageBox.Show(this, problem, Title, MessageBoxButtons.OK, MessageBoxIcon.Error);
        }

        // Stores the answers and returns null, or returns why they are refused.
        string TryAccept()
        {
            string folder = folderBox.Text.Trim();
            if (folder.Length == 0)
                return texts.NoFolder;
            string fullFolder;
            try {
                fullFolder = Path.GetFullPath(folder);
            } catch (Exception) {
                return texts.FolderNameWrong + folder;
            }
            if (!Directory.Exists(fullFolder))
                return texts.FolderMissing + fullFolder;
            if (UIUtils.IsInsideImageFolder(fullFolder))
                return texts.FolderIsWorkFolder + fullFolder;

            List<string> chosen = new List<string>();
            for (int i = 0; i < plateList.Items.Count; ++i)
                if (plateList.GetItemChecked(i))
                    chosen.Add((string)plateList.Items[i]);
            if (chosen.Count == 0 && plateList.Items.Count > 0)
                return texts.NoPlate;

            outPlateNames.Clear();
            outPlateNames.AddRange(chosen);
            outFolder = fullFolder;
            return null;
        }
    }
}
