/*
 * Reads of the capture settings go through SharedSettings, while the version write and the open
 * check go to the shared suite directly, each opening it anew. Nothing is cached here, so a
 * changed setting shows at the next call.
 */
#include "clipboard/helper_settings.h"

#include "platform/shared_suite.h"
#include "settings/shared_settings.h"

namespace clipboard::HelperSettings {

bool boolValue(const QString& key) { return SharedSettings::boolValue(key); }
bool systemClipboardEnabled() { return SharedSettings::systemClipboardEnabled(); }
bool customShortcutEnabled() { return SharedSettings::customShortcutEnabled(); }
bool customShortcutDouble() { return SharedSettings::customShortcutDouble(); }
SRShortcutKey customShortcutKey() { return SharedSettings::customShortcutKey(); }
const SRShortcutKey& defaultShortcut() { return SRShortcutKey::defaultShortcut(); }

void setClipboardAppVersion(const QString& version) {
    auto suite = platform::openSharedSuite();
    // The return is silent; a caller that needs to know asks suiteOpens().
    if (!suite->isOpen()) return;
    suite->setString(QStringLiteral("clipboardAppVersion"), version);
}

bool suiteOpens() { return platform::openSharedSuite()->isOpen(); }

QString suitePath() { return platform::sharedSuitePath(); }

}  // namespace clipboard::HelperSettings
