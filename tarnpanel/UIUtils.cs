using System;
using System.IO;

namespace Tarnpanel
{
    public static class UIUtils
    {
        // Tarnwick's own working folder for the intermediate plate files,
        // created if missing: <cache>/Tarnwick/work, where <cache> is
        // $XDG_CACHE_HOME or ~/.cache on Linux and the local application data
        // folder on Windows. Every run empties it, so it is never a folder the
        // user chose, and it lies in the user's own space, not in a temporary
        // folder that other users can write to.
        public static string GetImageFolder()
        {
            string folder = Path.Combine(Path.Combine(CacheFolder(), "Tarnwick"), "work");
            Directory.CreateDirectory(folder);
            return folder;
        }

        // True when `folder` is the image folder or lies inside it.
        internal static bool IsInsideImageFolder(string folder)
        {
            string image = Normalized(GetImageFolder());
            string candidate = Normalized(folder);
            StringComparison comparison = IsUnix() ? StringComparison.Ordinal : StringComparison.OrdinalIgnoreCase;
            return string.Equals(candidate, image, comparison) ||
                   candidate.StartsWith(image + Path.DirectorySeparatorChar, comparison);
        }

        static string Normalized(string folder)
        {
            string full = Path.GetFullPath(folder);
            string root = Path.GetPathRoot(full);
            string trimmed = full.TrimEnd(Path.DirectorySeparatorChar, Path.AltDirectorySeparatorChar);
            return trimmed.Length < root.Length ? root : trimmed;
        }

        static bool IsUnix()
        {
            return Environment.OSVersion.Platform == PlatformID.Unix || Environment.OSVersion.Platform == PlatformID.MacOSX;
        }

        static string CacheFolder()
        {
            if (!IsUnix())
                return Environment.GetFolderPath(Environment.SpecialFolder.LocalApplicationData);
            string cache = Environment.GetEnvironmentVariable("XDG_CACHE_HOME");
            if (!string.IsNullOrEmpty(cache) && Path.IsPathRooted(cache))
                return cache;
            string home = Environment.GetEnvironmentVariable("HOME");
            if (string.IsNullOrEmpty(home))
                home = Environment.GetFolderPath(Environment.SpecialFolder.UserProfile);
            if (string.IsNullOrEmpty(home))
                throw new InvalidOperationException("Tarnwick's working folder cannot be placed: the user has no home folder.");
            return Path.Combine(home, ".cache");
        }
    }
}
