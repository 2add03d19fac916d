using System;
using System.Collections.Generic;
using System.Reflection;
using System.Windows.Forms;

// Looks into the bridge's managed half from a test: the resolver
// registrations it made in the current application domain, its assembly
// references, and the cursor.
public static class BridgeProbe
{
    static List<ResolveEventHandler> Registrations()
    {
        FieldInfo field = typeof(AppDomain).GetField("AssemblyResolve", BindingFlags.NonPublic | BindingFlags.Instance);
        Delegate handlers = (Delegate)field.GetValue(AppDomain.CurrentDomain);
        List<ResolveEventHandler> bridgeHandlers = new List<ResolveEventHandler>();
        if (handlers == null)
            return bridgeHandlers;
        foreach (Delegate handler in handlers.GetInvocationList())
            if (handler.Method.DeclaringType.Assembly.GetName().Name == "Tarnbridge")
                bridgeHandlers.Add((ResolveEventHandler)handler);
        return bridgeHandlers;
    }

    public static int RegistrationCount()
    {
        return Registrations().Count;
    }

    // What registration `index` answers for `displayName`: "null", or the
    // assembly's full name and location separated by "|".
    public static string Resolve(int index, string displayName)
    {
        Assembly assembly = Registrations()[index](AppDomain.CurrentDomain, new ResolveEventArgs(displayName));
        return assembly == null ? "null" : assembly.FullName + "|" + assembly.Location;
    }

    public static string BridgeReferences()
    {
        foreach (Assembly assembly in AppDomain.CurrentDomain.GetAssemblies()) {
            if (assembly.GetName().Name != "Tarnbridge")
                continue;
            List<string> names = new List<string>();
            foreach (AssemblyName reference in assembly.GetReferencedAssemblies())
                names.Add(reference.FullName);
            names.Sort(StringComparer.Ordinal);
            return string.Join("\n", names.ToArray());
        }
        return "";
    }

    public static bool CursorIsWait()
    {
        return Cursor.Current == Cursors.WaitCursor;
    }
}
