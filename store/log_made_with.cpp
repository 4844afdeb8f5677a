/*
 * Searches by file identity, not by name. The likely places come first, the store's own path and
 * then the recorded names, and only when none of them fits is the store's folder read entry by
 * entry, up to the first match.
 */
#include "store/log_made_with.h"

#include "store/kept_aside_file.h"
#include "store/store_copy_record.h"
#include "store/store_file_identity.h"
#include "store/store_files.h"

#include <dirent.h>
#include <sys/stat.h>

namespace store_detail {
namespace {

// Uses lstat, so a symbolic link is never taken for the file it points to.
bool isThatFile(const std::string& path, const std::string& logOf) {
    struct stat entry {};
    if (path.empty() || ::lstat(path.c_str(), &entry) != 0 || !S_ISREG(entry.st_mode)) return false;
    return FileId::of(path).text() == logOf;
}

}  // namespace

std::string fileALogWasMadeWith(const std::string& storePath, const std::string& logOf) {
    // These stand for no identity, so no file is looked for.
    if (logOf.empty() || logOf == "unknown" || logOf == "none") return {};
    const std::string at = linkTarget(storePath);
    if (isThatFile(at, logOf)) return at;
    for (const std::string& name : namesRecordedFor(storePath))
        if (isThatFile(name, logOf)) return name;
    const std::string folder = folderOf(at);
    DIR* entries = ::opendir(folder.c_str());
    if (!entries) return {};
    std::string found;
    while (const dirent* entry = ::readdir(entries)) {
        const std::string path = folder + "/" + entry->d_name;
        if (isThatFile(path, logOf)) {
            found = path;
            break;
        }
    }
    ::closedir(entries);
    return found;
}

}  // namespace store_detail
