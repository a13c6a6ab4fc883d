// Linked into the build-time helper programs that load the plug-in (cmake/PluginHelpers.cmake):
// before main() runs, HOME and the XDG folders point into the build tree (QRV_SCRATCH_HOME), so
// that what the plug-in creates there never lands in the builder's home folder.
#include <cstdlib>
#include <string>
#include <utility>

#include <sys/stat.h>

namespace
{
void makeFolders (const std::string& path)
{
    for (std::size_t i = 1; i <= path.size(); ++i)
        if (i == path.size() || path[i] == '/')
            ::mkdir (path.substr (0, i).c_str(), 0755);
}

const bool redirected = []
{
    const std::string home = QRV_SCRATCH_HOME;
    const std::pair<const char*, const char*> variables[]{ { "HOME", "" },
                                                           { "XDG_CONFIG_HOME", "/.config" },
                                                           { "XDG_DATA_HOME", "/.local/share" },
                                                           { "XDG_STATE_HOME", "/.local/state" },
                                                           { "XDG_CACHE_HOME", "/.cache" } };
    for (const auto& [name, folder] : variables)
    {
        const auto path = home + folder;
        makeFolders (path);
        ::setenv (name, path.c_str(), 1);
    }
    return true;
}();
} // namespace
