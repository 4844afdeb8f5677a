#include "store/left_store_copies.h"

#include "platform/own_entry.h"
#include "platform/paths.h"
#include "store/kept_aside_file.h"

#include <QDir>
#include <QRandomGenerator>
#include <algorithm>
#include <cstdlib>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

namespace store_detail {
namespace {

std::string folderOf(const std::string& path) { return path.substr(0, path.rfind('/')); }
std::string nameOf(const std::string& path) { return path.substr(path.rfind('/') + 1); }

bool endsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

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

std::string newCopyName(const std::string& folder, const std::string& storePath) {
    const quint64 tag = QRandomGenerator::system()->generate64();
    return folder + "/" + nameOf(storePath) + ".remade-" + std::to_string(::getpid()) + "-" +
           QString::number(tag, 16).toStdString();
}

std::vector<std::string> leftStoreCopies(const std::string& storePath) {
    const std::string name = nameOf(storePath);
    const std::string remade = name + ".remade-", kept = name + " (" + kKeptAtEnd + " ",
                      besideLink = name + " (kept beside the link ";
    std::vector<std::pair<struct timespec, std::string>> found;
    for (const std::string& folder : storeCopyFolders(storePath)) {
        DIR* listing = ::opendir(folder.c_str());
        if (!listing) continue;
        while (const dirent* entry = ::readdir(listing)) {
            const std::string file = entry->d_name;
            const bool ours = file.rfind(remade, 0) == 0 ||
                              ((file.rfind(kept, 0) == 0 || file.rfind(besideLink, 0) == 0) && endsWith(file, ")"));
            if (!ours || endsWith(file, "-wal") || endsWith(file, "-shm") || endsWith(file, "-journal")) continue;
            struct stat status {};
            const std::string path = folder + "/" + file;
            if (::lstat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode))
                found.push_back({status.st_mtim, path});
        }
        ::closedir(listing);
    }
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
        return a.first.tv_sec != b.first.tv_sec ? a.first.tv_sec < b.first.tv_sec : a.first.tv_nsec < b.first.tv_nsec;
    });
    std::vector<std::string> copies;
    for (auto& [time, path] : found) copies.push_back(std::move(path));
    return copies;
}

}  // namespace store_detail
