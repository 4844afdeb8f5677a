#include "store/left_store_copies.h"

#include "platform/own_entry.h"
#include "platform/paths.h"
#include "store/kept_aside_file.h"
#include "store/store_files.h"

#include <QDir>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace store_detail {
namespace {

// The temporary folder is everyone's: ours is a folder in it that only this
// user owns and writes, or none.
std::string ownTemporaryFolder() {
    const std::string base =
        QDir::tempPath().toStdString() + "/" + platform::kApplicationGroup + "-" + std::to_string(::getuid());
    ::mkdir(base.c_str(), 0700);
    struct stat entry {};
    if (::lstat(base.c_str(), &entry) != 0 || !S_ISDIR(entry.st_mode) || entry.st_uid != ::getuid() ||
        (entry.st_mode & 022) != 0)
        return {};
    return base;
}

}  // namespace

std::vector<std::string> storeCopyFolders(const std::string& storePath) {
    std::vector<std::string> folders{folderOf(linkTarget(storePath))};
    if (folderOf(storePath) != folders.front()) folders.push_back(folderOf(storePath));
    // Folders of our own only: through a link a copy would land elsewhere.
    const auto ownFolder = [&](const std::string& folder) {
        if (!platform::isLink(QString::fromStdString(folder))) folders.push_back(folder);
    };
    ownFolder(platform::xdgStateHome() + "/" + platform::kApplicationGroup);
    if (std::string temporary = ownTemporaryFolder(); !temporary.empty()) folders.push_back(std::move(temporary));
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && runtime[0] == '/')
        ownFolder(std::string(runtime) + "/" + platform::kApplicationGroup);
    return folders;
}

}  // namespace store_detail
