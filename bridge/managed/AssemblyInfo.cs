using System.Reflection;
using System.Runtime.Versioning;

[assembly: AssemblyTitle("Tarnbridge")]
[assembly: AssemblyDescription("The managed half of Tarnwick's dialog bridge")]
[assembly: AssemblyVersion("1.0.0.0")]
[assembly: TargetFramework(".NETFramework,Version=v4.5", FrameworkDisplayName = ".NET Framework 4.5")]
