/*
 * Locates the bundle around the running executable and reads string values from a bundle's
 * Info.plist. The executable comes from the /proc/self/exe link, and its path is checked by shape
 * alone, without looking at the disk. Failures come back as an empty string or an absent value,
 * not as an exception from the link lookup or the XML reader.
 */
#include "platform/bundle.h"

#include <QFile>
#include <QXmlStreamReader>
#include <filesystem>

namespace platform {

std::string bundlePathForExecutable(const std::string& executablePath) {
    namespace fs = std::filesystem;
    fs::path exe(executablePath);
    fs::path macos = exe.parent_path();
    fs::path contents = macos.parent_path();
    fs::path bundle = contents.parent_path();
    // For "/opt/Q.app/Contents/MacOS/Q" the three parents are MacOS, Contents and Q.app, and the
    // result is "/opt/Q.app".
    if (macos.filename() != "MacOS" || contents.filename() != "Contents" ||
        bundle.extension() != ".app") {
        return {};
    }
    return bundle.string();
}

std::string currentExecutablePath() {
    std::error_code ec;
    auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : path.string();
}

std::string currentBundlePath() { return bundlePathForExecutable(currentExecutablePath()); }

std::optional<std::string> infoPlistString(const std::string& bundlePath, const std::string& key) {
    QFile file(QString::fromStdString(bundlePath + "/Contents/Info.plist"));
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    QXmlStreamReader xml(&file);
    // The top-level dict alternates <key> and value elements.
    QString lastKey;
    // Counts open elements: plist is 1, its dict 2, and the top-level keys and values 3. Values
    // inside nested containers are deeper and are passed over.
    int depth = 0;
    while (!xml.atEnd()) {
        auto token = xml.readNext();
        if (token == QXmlStreamReader::StartElement) {
            ++depth;
            if (xml.name() == u"key") {
                lastKey = xml.readElementText();
                // readElementText has already consumed the closing tag, so the EndElement branch
                // will not see it.
                --depth;
            } else if (depth == 3 && !lastKey.isEmpty()) {
                bool isString = xml.name() == u"string";
                bool matches = lastKey == QString::fromStdString(key);
                // A key belongs to the one value after it; it is forgotten whether or not it
                // matched.
                lastKey.clear();
                if (matches) {
                    if (!isString) return std::nullopt;
                    return xml.readElementText().toStdString();
                }
            }
        } else if (token == QXmlStreamReader::EndElement) {
            --depth;
        }
    }
    // Malformed XML ends here as well, since atEnd() turns true on a parse error.
    return std::nullopt;
}

}  // namespace platform
