using System.Reflection;
using System.Runtime.Versioning;

[assembly: AssemblyTitle("Tarnpanel")]
[assembly: AssemblyDescription("Tarnwick's plate selection dialog")]
[assembly: AssemblyVersion("1.0.0.0")]
[assembly: TargetFramework(".NETFramework,Version=v4.5", FrameworkDisplayName = ".NET Framework 4.5")]
