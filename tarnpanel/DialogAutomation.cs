using System;
using System.Collections.Generic;
using System.Windows.Forms;

namespace Tarnpanel
{
    // Lets the plate dialog answer from the environment instead of a person,
    // for scripted runs and demonstrations:
    //
    //   TARNPANEL_ANSWER      "ok" or "cancel" (any case); set and not empty,
    //                         it turns the automation on
    //   TARNPANEL_PLATES      the plates to leave checked, separated by "|";
    //                         names not offered are ignored; unset keeps every
    //                         offered plate checked
    //   TARNPANEL_OUT_FOLDER  the output folder, typed into the folder field
    //   TARNPANEL_DELAY_MS    how long the dialog stays on screen, showing
    //                         those plates and that folder, before it answers,
    //                         in milliseconds (default 0)
    //
    // An automated OK is checked exactly like a click on OK. When the check
    // fails, the reason goes to standard error and the dialog closes as
    // cancelled, since no person is there to read a message box.
    sealed class DialogAutomation
    {
        internal const char PlateSeparator = '|';

        internal bool Confirm { get; private set; }
        // Null when the plates stay as offered.
        internal HashSet<string> Plates { get; private set; }
        // Null when the folder field stays as it is.
        internal string OutFolder { get; private set; }
        int delayMilliseconds;

        // Null when the environment asks for no automation.
        internal static DialogAutomation FromEnvironment()
        {
            string answer = Environment.GetEnvironmentVariable("TARNPANEL_ANSWER");
            if (string.IsNullOrEmpty(answer))
                return null;

            DialogAutomation automation = new DialogAutomation();
            automation.Confirm = string.Equals(answer, "ok", StringComparison.OrdinalIgnoreCase);
            if (!automation.Confirm && !string.Equals(answer, "cancel", StringComparison.OrdinalIgnoreCase))
                Console.Error.WriteLine("Tarnpanel: TARNPANEL_ANSWER is \"" + answer + "\", neither \"ok\" nor \"cancel\"; the dialog cancels.");

            string plates = Environment.GetEnvironmentVariable("TARNPANEL_PLATES");
            if (plates != null)
                automation.Plates = new HashSet<string>(plates.Length == 0 ? new string[0] : plates.Split(PlateSeparator));
            automation.OutFolder = Environment.GetEnvironmentVariable("TARNPANEL_OUT_FOLDER");

            int delay;
            if (int.TryParse(Environment.GetEnvironmentVariable("TARNPANEL_DELAY_MS"), out delay) && delay > 0)
                automation.delayMilliseconds = delay;
            return automation;
        }

        // Fills `form` in once it is on screen, and answers after the delay.
        internal void AnswerWhenShown(MainForm form)
        {
            form.Shown += delegate {
                form.FillAutomatically(this);
                Timer timer = new Timer();
                timer.Interval = Math.Max(1, delayMilliseconds);
                timer.Tick += delegate {
                    timer.Stop();
                    timer.Dispose();
                    form.AnswerAutomatically(this);
                };
                timer.Start();
            };
        }
    }
}
