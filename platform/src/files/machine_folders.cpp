// The machine's own folders: C:\Windows and everything below it (the system and driver
// directories, the fonts) belong to the administrators, as their security says on
// Windows; the temporary folder C:\Windows\Temp takes everybody's files.
#include "files/files_internal.h"

namespace kavplat::files {
namespace {

std::string folded(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return out;
}

} // namespace

bool machine_folder_refuses(const std::string& hostPath) {
    const std::string& root = machine_root();
    if (hostPath.size() <= root.size() + 1 || hostPath.compare(0, root.size(), root) != 0 ||
        hostPath[root.size()] != '/')
        return false;
    const std::string rest = folded(std::string_view(hostPath).substr(root.size() + 1));
    const bool windows = rest == "c/windows" || rest.starts_with("c/windows/");
    if (!windows || rest.starts_with("c/windows/temp/"))
        return false;
    return !may_write_machine();
}

} // namespace kavplat::files
