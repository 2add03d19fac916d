using System;
using System.IO;
using System.Reflection;

namespace Tarnbridge
{
    // Finds the assemblies the bridge references when the runtime's own
    // search has not: Tarnpanel lies beside the bridge, not in the host
    // application's folder.
    static class AssemblyLocator
    {
        // ResolveHandler answers for exactly the bridge's references, and
        // System is one of them; since the compiler keeps only references in
        // use, this names a type of System to keep it.
        internal static readonly Type SystemReference = typeof(Uri);

        internal static Assembly ResolveHandler(object Sender, ResolveEventArgs args)
        {
            AssemblyName requested = new AssemblyName(args.Name);

            // The bridge answers only for its own references.
            AssemblyName reference = null;
            foreach (AssemblyName candidate in Assembly.GetExecutingAssembly().GetReferencedAssemblies()) {
                if (AssemblyName.ReferenceMatchesDefinition(requested, candidate)) {
                    reference = candidate;
                    break;
                }
            }
            if (reference == null)
                return null;

            foreach (Assembly loaded in AppDomain.CurrentDomain.GetAssemblies())
                if (AssemblyName.ReferenceMatchesDefinition(requested, loaded.GetName()))
                    return loaded;

            // The file is named after the reference, not after the request,
            // whose spelling of the name may differ in case.
            return AutoLayout_Load(reference.Name);
        }

        // The assembly szTarget + ".dll" from the folder of the bridge's
        // native library, or null when that library is not loaded under its
        // own name or its folder cannot be read.
        static Assembly AutoLayout_Load(string szTarget)
        {
            IntPtr module = NativeServices.FindLoadedModule(NativeServices.BridgeModuleFileName());
            if (module == IntPtr.Zero)
                return null;
            string modulePath = NativeServices.ModuleFileName(module);
            if (string.IsNullOrEmpty(modulePath))
                return null;
            string[] parts = NativeServices.SplitPath(modulePath);
            if (parts == null)
                return null;
            string bridgeFolder = parts[0] + parts[1];

            // A failure of the load leaves as the runtime reports it.
            return Assembly.LoadFrom(Path.Combine(bridgeFolder, szTarget + ".dll"));
        }
    }
}
